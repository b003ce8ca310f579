// Screen-space pieces of the transform gizmo that need no view: which axis
// the pointer picks, and how long one pixel is in the world at a distance.
#pragma once

// One axis as seen on screen: the pointer's distance to its segment, the
// segment's length and the axis bit (1 X, 2 Y, 4 Z).
struct AxisCandidate {
  float d;
  float len;
  int bit;
};

// Among axes whose distances lie within 6 pixels of each other the one that
// looks shorter wins (it would be hard to hit otherwise); further apart the
// nearer one wins, a difference of exactly 6 included.
bool AxisPickLess(const AxisCandidate& a, const AxisCandidate& b);

// Orders the three candidates (given X, Y, Z) by an insertion sort with
// AxisPickLess; the fixed procedure decides also where the tolerance makes
// the relation intransitive. Answers the first one's bit when it lies below
// 12 pixels, 7 instead when all axes scale together, else 0.
int PickAxis(const AxisCandidate (&candidates)[3], bool uniform);

// World length of one pixel at distance `distance` from the eye for a view
// `height` pixels high. A collapsed view (height below 1) counts as one pixel
// high so the gizmo stays finite.
float PixelFactor(float distance, float fov, int height);
