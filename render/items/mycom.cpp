/*
 * Counts references for shared objects; Release answers from a local because the object may
 * already be deleted.
 */
#include "render/items/mycom.h"

IMyCom::~IMyCom() = default;

long IMyCom::QueryInterface(const CGuid&, void** out) {
  if (out) *out = nullptr;
  return E_FAIL_RESULT;
}

long IMyCom::AddRef() { return ++m_ref; }

long IMyCom::Release() {
  on_before_release();
  const long left = --m_ref;
  if (left == 0) delete this;
  return left;
}

void IMyCom::on_before_release() {}
