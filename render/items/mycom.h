// Reference counting for the library's shareable objects (textures,
// materials, scene items) and the smart pointer every exported signature
// uses for them and for the graphics layer's counted resources.
//
// The count starts at 1 when an object is made; the Release that brings it
// to 0 deletes the object. Counts are not atomic: these objects belong to
// the user-interface thread.
#pragma once

#include <cstddef>
#include <utility>

class CGuid;

class IMyCom {
 public:
  // The result of every QueryInterface: this object answers for no interface.
  static constexpr long E_FAIL_RESULT = -2147467259L;  // 0x80004005

  IMyCom() = default;
  // A copy is a new object: it starts with its own count of 1, and assigning
  // never carries the count over.
  IMyCom(const IMyCom&) {}
  IMyCom& operator=(const IMyCom&) { return *this; }

  // Always fails: stores null through out (when given) and answers
  // E_FAIL_RESULT.
  virtual long QueryInterface(const CGuid& iid, void** out);
  // Adds 1 and answers the new count.
  virtual long AddRef();
  // Calls on_before_release, subtracts 1 and deletes the object when the count
  // reaches 0; answers the new count.
  virtual long Release();

  // The count as it stands (for tests and diagnostics).
  long get_ref_count() const { return m_ref; }

 protected:
  virtual ~IMyCom();
  // Called by every Release before the count changes.
  virtual void on_before_release();

 private:
  long m_ref = 1;
};

// Holds one counted reference to a T (any type with AddRef and Release).
// Taking a pointer or copying adds a reference, letting go releases it.
template <class T>
class CMyComPtr {
 public:
  CMyComPtr() = default;
  CMyComPtr(std::nullptr_t) {}
  // Adds a reference: the caller keeps its own.
  CMyComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  CMyComPtr(const CMyComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  CMyComPtr(CMyComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  // From a handle of a derived type.
  template <class U, class = decltype(static_cast<T*>(std::declval<U*>()))>
  CMyComPtr(const CMyComPtr<U>& o) : p_(o.get()) {
    if (p_) p_->AddRef();
  }
  ~CMyComPtr() {
    if (p_) p_->Release();
  }

  // The new pointer gains its reference before the old one loses its own, so
  // assigning a handle to itself (or to what it already holds) is safe.
  CMyComPtr& operator=(T* p) {
    if (p) p->AddRef();
    T* old = p_;
    p_ = p;
    if (old) old->Release();
    return *this;
  }
  CMyComPtr& operator=(const CMyComPtr& o) { return *this = o.p_; }
  CMyComPtr& operator=(CMyComPtr&& o) noexcept {
    if (this != &o) {
      T* old = p_;
      p_ = o.p_;
      o.p_ = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  CMyComPtr& operator=(std::nullptr_t) {
    release();
    return *this;
  }

  // Takes over a reference the caller owns (no AddRef): how a factory hands
  // out a newly made object with its count of 1.
  void attach(T* p) {
    T* old = p_;
    p_ = p;
    if (old) old->Release();
  }
  // Gives up the pointer without releasing it; the caller owns that reference.
  T* detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  // Releases the held reference and becomes empty.
  void release() {
    T* old = p_;
    p_ = nullptr;
    if (old) old->Release();
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  // Tests and comparisons go through the pointer: `if (h)`, `h == other`.
  operator T*() const { return p_; }

 private:
  T* p_ = nullptr;
};

// A handle to a new object: takes over the count of 1 it was made with.
template <class T>
CMyComPtr<T> make_com_ptr(T* fresh) {
  CMyComPtr<T> h;
  h.attach(fresh);
  return h;
}
