// Simple meshes made by code (position, normal, one texture coordinate
// set; format 0x112, 16-bit indices, system memory): the shapes of the
// preview models and of test scenes. Faces wind clockwise seen from
// outside (the front side of the left-handed world).
#pragma once

#include "render/buffers/buffers.h"

class IMesh;

namespace meshgen {

// A box from -half to +half on each axis; each face its own four vertices
// with the whole texture on it.
MeshPtr make_box(float hx, float hy, float hz);
// A sphere of radius r, `slices` around the vertical axis and `stacks` from
// pole to pole.
MeshPtr make_sphere(float r, int slices, int stacks);
// The same sphere with each cell of its grid a fan of four faces around the
// cell's middle, so that mirrored about a plane through its centre along an
// axis it shows the same edges (`slices` is made even). The poles lie
// exactly on the axis: the faces meeting there have no area.
MeshPtr make_fan_sphere(float r, int slices, int stacks);
// A cylinder along y from 0 to height with caps.
MeshPtr make_cylinder(float r, float height, int slices);
// A cone along +x: its base a circle of radius r in the plane x = 0, its
// tip at (length, 0, 0); closed by the base.
MeshPtr make_cone(float r, float length, int slices);
// A square in the plane y = 0 from -half to +half facing up, with the
// texture repeated `tiles` times along each side.
MeshPtr make_plane(float half, float tiles);

// A model exported from 3ds Max keeps the mesh it was made from, with its
// map channels, and its textures name one of those channels: the material
// panel offers a mesh's channels by that data. A mesh made here gets the
// same: its positions and faces (one smoothing group), and its one
// coordinate set as map channel 1, the channel the mesh gives its diffuse
// texture (3ds Max keeps vertex colours in channel 0, which these meshes
// have none of). A mesh without geometry or coordinates gets none.
void give_origin_data(IMesh& mesh);

}  // namespace meshgen
