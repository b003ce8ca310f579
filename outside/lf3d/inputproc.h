// What the world asks of the keyboard processor installed in it (the
// editor's processor derives from lfcom's CRInputProcessor, which derives
// from this). Each handler takes a key code and answers 1 when it used it.
#pragma once

class IInputProcessor {
 public:
  virtual ~IInputProcessor();
  virtual int on_key_down(int vk) = 0;
  virtual int on_key_up(int vk) = 0;
  // Keys pressed with Alt.
  virtual int on_sys_key_down(int vk) = 0;
};
