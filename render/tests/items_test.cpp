// Counted objects, their smart pointer and the scene item bases with their
// pak nodes. Node bytes are checked against records built here from the
// format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "render/items/lfitem.h"
#include "render/items/mycom.h"
#include "render/tests/pakbytes.h"
#include "testsupport/testsupport.h"

namespace {

using pakbytes::Record;

// Records what happens to it: the counts on_before_release saw and whether it
// was deleted.
struct Probe : IMyCom {
  // Both pointers lead to variables of the test, which must outlive the object because its
  // destructor writes through one of them.
  std::vector<long>* seen;
  bool* deleted;
  Probe(std::vector<long>* s, bool* d) : seen(s), deleted(d) {}
  void on_before_release() override { seen->push_back(get_ref_count()); }

 protected:
  // Being protected, the destructor keeps a test from deleting a probe directly or placing it on
  // the stack; the object has to end through Release.
  ~Probe() override { *deleted = true; }
};

TEST(MyCom, CountStartsAtOneAndReleaseDeletesAtZero) {
  std::vector<long> seen;
  bool deleted = false;
  Probe* p = new Probe(&seen, &deleted);
  // Whoever calls new already owns one reference and must release it, without an AddRef first.
  EXPECT_EQ(p->get_ref_count(), 1);
  EXPECT_EQ(p->AddRef(), 2);
  EXPECT_EQ(p->Release(), 1);
  EXPECT_FALSE(deleted);
  // The object is gone after this call, so from here on only the test's own variables are read.
  EXPECT_EQ(p->Release(), 0);
  EXPECT_TRUE(deleted);
  // The hook ran before each change of the count.
  EXPECT_EQ(seen, (std::vector<long>{2, 1}));
}

TEST(MyCom, QueryInterfaceAlwaysFailsAndClearsTheOutPointer) {
  std::vector<long> seen;
  bool deleted = false;
  Probe* p = new Probe(&seen, &deleted);
  // Starts as a non-null pointer, so that the null found afterwards must have been written by the
  // call.
  void* out = p;
  // The cast through int32_t makes the value negative. Where long has 64 bits, converting the
  // unsigned constant directly would give 2147500037, which does not equal the sign-extended
  // result.
  EXPECT_EQ(p->QueryInterface(CGuid(), &out), static_cast<long>(static_cast<std::int32_t>(0x80004005u)));
  EXPECT_EQ(out, nullptr);
  // The failed query added no reference, so releasing the one from new is enough.
  p->Release();
}

TEST(MyComPtr, HandlesCountTheirReferences) {
  std::vector<long> seen;
  bool deleted = false;
  Probe* raw = new Probe(&seen, &deleted);
  {
    // A handle built from a raw pointer adds a reference of its own; the one from new still
    // belongs to raw and is released at the end of the test.
    CMyComPtr<Probe> a(raw);  // adds: 2
    EXPECT_EQ(raw->get_ref_count(), 2);
    CMyComPtr<Probe> b = a;  // 3
    EXPECT_EQ(raw->get_ref_count(), 3);
    CMyComPtr<Probe> c;
    c = b;  // 4
    c = nullptr;  // 3
    EXPECT_EQ(raw->get_ref_count(), 3);
    // The move hands over b's reference and empties b. At the closing brace a and d release one
    // each, while b and c hold nothing, so the count goes from 3 to 1.
    CMyComPtr<Probe> d(std::move(b));  // moved, no change
    EXPECT_EQ(raw->get_ref_count(), 3);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(d.get(), raw);
  }
  EXPECT_EQ(raw->get_ref_count(), 1);
  EXPECT_FALSE(deleted);
  raw->Release();
  EXPECT_TRUE(deleted);
}

TEST(MyComPtr, SelfAssignmentKeepsTheOnlyReference) {
  std::vector<long> seen;
  bool deleted = false;
  // Unlike the handle's constructor, make_com_ptr takes over the reference from new, so no
  // separate Release is needed.
  CMyComPtr<Probe> h = make_com_ptr(new Probe(&seen, &deleted));
  EXPECT_EQ(h->get_ref_count(), 1);  // the factory's count became the handle's
  CMyComPtr<Probe>& alias = h;
  // The count is 1 here, so an assignment that released first would delete the object before
  // adding its reference again. The next line checks the same for assignment from a raw pointer.
  h = alias;
  h = h.get();
  EXPECT_FALSE(deleted);
  EXPECT_EQ(h->get_ref_count(), 1);
  h = nullptr;
  EXPECT_TRUE(deleted);
}

// Assigning a handle whose object is kept alive only by the old object must
// add the new reference before the old one goes.
struct Holder : IMyCom {
  // A member handle, so destroying the holder releases the inner object.
  CMyComPtr<IMyCom> inner;
};

TEST(MyComPtr, NewReferenceIsTakenBeforeTheOldIsReleased) {
  std::vector<long> seen;
  bool inner_deleted = false;
  Holder* outer = new Holder;
  outer->inner = make_com_ptr<IMyCom>(new Probe(&seen, &inner_deleted));
  CMyComPtr<IMyCom> h = make_com_ptr<IMyCom>(outer);
  // The inner count goes from 1 to 2 with the new reference, then back to 1 when the outer object
  // is deleted along with its handle. Releasing the old object first would drop the inner count to
  // 0 and leave h with a dangling pointer. After this line outer must not be used.
  h = outer->inner.get();  // outer dies, taking its reference to inner with it
  EXPECT_FALSE(inner_deleted);
  EXPECT_EQ(h->get_ref_count(), 1);
  h = nullptr;
  EXPECT_TRUE(inner_deleted);
}

// ---------------------------------------------------------------- items

struct TestItem : IVisItem {
  explicit TestItem(LF_CLASS_TYPE t) { class_type = t; }
  int selected_calls = 0;
  // Starts at -1, so a call with 0 can be told from no call.
  int last_selected_arg = -1;
  void on_selected(int s) override {
    ++selected_calls;
    last_selected_arg = s;
  }
  using IVisItem::m_origin;
};

// Scene items die through Release only.
using ItemPtr = CMyComPtr<TestItem>;
// The handle takes over the reference from new, so a fresh item has a count of 1 and dies with its
// last handle.
ItemPtr make_item(LF_CLASS_TYPE t) { return make_com_ptr(new TestItem(t)); }

TEST(LfItem, ClassNamesByCode) {
  // The index is the class code. Codes 1 to 12 have names; 0 and 13, just outside them, give
  // "err", as does the negative code below.
  const char* expected[] = {"err",     "IMesh",   "IModel",  "ICamObj",    "IPanel", "IAction", "ITape",
                            "ITapeObj", "ISkybox", "ISunObj", "IGroupItem", "IEvent", "IFunction", "err"};
  for (int code = 0; code <= 13; ++code)
    EXPECT_STREQ(ILfItem::get_class_name(static_cast<LF_CLASS_TYPE>(code)), expected[code]) << code;
  EXPECT_STREQ(ILfItem::get_class_name(static_cast<LF_CLASS_TYPE>(-1)), "err");
  // The form without an argument uses the item's own class code.
  EXPECT_STREQ(make_item(LF_CLASS_SUNOBJ)->get_class_name(), "ISunObj");
}

TEST(LfItem, DefaultsAndReset) {
  ItemPtr a = make_item(LF_CLASS_PANEL), b = make_item(LF_CLASS_PANEL);
  EXPECT_EQ(a->get_name(), "Noname");
  EXPECT_EQ(a->get_status_value(), 0);
  EXPECT_FALSE(a->get_id().is_zero());
  EXPECT_NE(a->get_id(), b->get_id());
  EXPECT_EQ(a->is_visible(), 1);
  EXPECT_TRUE(a->get_wts().is_identity());
  // A new item has no extent yet: its box stays invalid until one is set or loaded.
  EXPECT_FALSE(a->get_box().is_valid());
  EXPECT_EQ(a->is_selected(), 0);

  a->set_name("door");
  a->set_status_value(7);
  const CGuid before = a->get_id();
  // The qualified call runs ILfItem's own version without virtual dispatch, so the test covers the
  // base fields alone.
  a->ILfItem::reset_default();
  EXPECT_EQ(a->get_name(), "Noname");
  EXPECT_EQ(a->get_status_value(), 0);
  EXPECT_NE(a->get_id(), before);
  EXPECT_EQ(a->get_class_id(), LF_CLASS_PANEL);  // the class code stays
}

TEST(VisItem, SelectionOriginAndCopies) {
  ItemPtr a = make_item(LF_CLASS_CAMOBJ);
  a->set_selected(1);
  EXPECT_EQ(a->is_selected(), 1);
  EXPECT_EQ(a->selected_calls, 1);
  EXPECT_EQ(a->last_selected_arg, 1);

  a->set_box(CBox(VEC(-2, 0, 4), VEC(6, 10, 8)));
  // The origin comes from the centre of the box: x is (-2 + 6) / 2 = 2, y is (0 + 10) / 2 = 5 and
  // z is (4 + 8) / 2 = 6.
  EXPECT_EQ(a->get_origin_pos(), VEC(2, 5, 6));
  a->set_origin_pos(VEC(9, 9, 9));
  EXPECT_EQ(a->m_origin, VEC(9, 9, 9));
  float dist = -1;
  // The ray touches the box, whose lower face lies at y = 0, and the base class still reports no
  // hit.
  EXPECT_EQ(a->ray_int(nullptr, CRay(VEC(0, 0, 0), VEC(0, 0, 1)), dist, nullptr), 0);

  a->set_name("cam");
  a->set_status_value(3);
  a->set_visible(0);
  a->set_wts(MAT::get_pan_matrix(1, 2, 3));
  ItemPtr c = make_com_ptr(new TestItem(*a));
  EXPECT_EQ(c->get_ref_count(), 1);
  // A copy keeps the identifier, so two live items can share one; copying does not generate a new
  // one.
  EXPECT_EQ(c->get_id(), a->get_id());
  EXPECT_EQ(c->get_name(), "cam");
  EXPECT_EQ(c->get_status_value(), 3);
  EXPECT_EQ(c->get_class_id(), LF_CLASS_CAMOBJ);
  EXPECT_EQ(c->is_visible(), 0);
  EXPECT_EQ(c->get_wts(), MAT::get_pan_matrix(1, 2, 3));
  EXPECT_EQ(c->get_box(), a->get_box());
  EXPECT_EQ(c->is_selected(), 1);
  EXPECT_EQ(c->m_origin, VEC(9, 9, 9));

  ItemPtr d = make_item(LF_CLASS_MODEL);
  *d = *a;
  EXPECT_EQ(d->get_id(), a->get_id());
  // Assignment overwrites the class code too: d was made as a model and now reports the camera
  // class.
  EXPECT_EQ(d->get_class_id(), LF_CLASS_CAMOBJ);
  EXPECT_EQ(d->get_ref_count(), 1);
}

class ItemNodeTest : public lftest::TempEnvTest {
 protected:
  std::string path(const std::string& n) const { return (dir.path() / n).string(); }

  // Writes one item under the root and returns the file's records.
  std::vector<Record> write_one(TestItem& item, const char* name, const std::string& file) {
    CPakFile pak;
    EXPECT_EQ(pak.create(path(file)), 1);
    EXPECT_NE(item.save_visitem_to_node(pak.get_root(), name), nullptr);
    // The file is closed before its bytes are read back, so the parser sees the finished file.
    EXPECT_EQ(pak.close_file(), 1);
    // The records are parsed by the test's own helper and not by CPakFile, so a mistake shared by
    // its writer and reader cannot cancel out.
    return pakbytes::parse(lftest::TempDir::read(path(file)));
  }

  static std::string guid_bytes(const CGuid& g) {
    // The first three fields are little-endian numbers of 4, 2 and 2 bytes; the last 8 bytes
    // follow in their stored order, 16 bytes in total.
    std::string s = pakbytes::le32(g.Data1) + pakbytes::le16(g.Data2) + pakbytes::le16(g.Data3);
    for (auto b : g.Data4) s.push_back(static_cast<char>(b));
    return s;
  }

  lftest::MessageBoxRecorder boxes;
};

TEST_F(ItemNodeTest, NodeBytesFollowTheFormat) {
  struct Case {
    LF_CLASS_TYPE type;
    // Mesh and model nodes are written without a matrix, the other two types here with one.
    bool has_wts;
  };
  for (const Case& c : {Case{LF_CLASS_CAMOBJ, true}, Case{LF_CLASS_MESH, false}, Case{LF_CLASS_MODEL, false},
                        Case{LF_CLASS_PANEL, true}}) {
    ItemPtr item = make_item(c.type);
    item->set_name("front door");
    item->set_visible(0);
    const MAT m = MAT::get_pan_matrix(1.5f, -2, 3) * MAT::get_scaling_matrix(2, 2, 2);
    item->set_wts(m);
    const CBox box(VEC(-1, -2, -3), VEC(4, 5, 6));
    item->set_box(box);

    const std::vector<Record> recs = write_one(*item, "item", "item.tpk");
    // Record 0 comes before the item's directory, which is read at index 1, so at least two
    // records are needed.
    ASSERT_GE(recs.size(), 2u);
    const Record& dir = recs[1];
    EXPECT_EQ(dir.name, "item");
    EXPECT_EQ(dir.type, NODE_DIR);
    EXPECT_EQ(dir.data, "");
    const std::vector<Record> kids = pakbytes::children_of(recs, dir.id);

    // The order of this list is part of the check, as the records are compared by index. The zeros
    // fill fields that are not compared.
    std::vector<Record> want = {
        {"lf_type", 0, 0, NODE_STR32, 0, pakbytes::text_field(ILfItem::get_class_name(c.type), 32)},
        {"id", 0, 0, NODE_GUID, 0, guid_bytes(item->get_id())},
        {"name", 0, 0, NODE_STR32, 0, pakbytes::text_field("front door", 32)},
        {"visible", 0, 0, NODE_INT, 0, pakbytes::le32(0)},
    };
    // When present, the matrix sits between visible and box, so it has to be added before the box.
    if (c.has_wts) want.push_back({"wts", 0, 0, NODE_MATRIX, 0, pakbytes::mat(m)});
    want.push_back({"box", 0, 0, NODE_BOX, 0, pakbytes::vec(box.min) + pakbytes::vec(box.max)});

    // The sizes must match before the loop, which indexes both lists with the same counter.
    ASSERT_EQ(kids.size(), want.size()) << c.type;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(kids[i].name, want[i].name) << c.type;
      EXPECT_EQ(kids[i].type, want[i].type) << want[i].name;
      EXPECT_EQ(kids[i].data, want[i].data) << want[i].name;
    }
  }
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ItemNodeTest, DuplicateNamesAreAllowed) {
  ItemPtr a = make_item(LF_CLASS_CAMOBJ), b = make_item(LF_CLASS_CAMOBJ);
  CPakFile pak;
  ASSERT_EQ(pak.create(path("dup.tpk")), 1);
  EXPECT_NE(a->save_visitem_to_node(pak.get_root(), "cam"), nullptr);
  EXPECT_NE(b->save_visitem_to_node(pak.get_root(), "cam"), nullptr);
  pak.close_file();
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ItemNodeTest, RoundTripKeepsEveryStoredField) {
  ItemPtr a = make_item(LF_CLASS_SKYBOX);
  // A name outside ASCII, so the round trip covers multi-byte text as well.
  a->set_name("天空");
  a->set_visible(0);
  a->set_wts(MAT::get_rotation_axis(VEC(0, 1, 0), 0.5f));
  a->set_box(CBox(VEC(0, 0, 0), VEC(1, 2, 3)));
  write_one(*a, "sky", "rt.tpk");

  CPakFile pak;
  ASSERT_EQ(pak.open(path("rt.tpk"), 1), 1);
  // The new item starts with its own identifier and default values, so the matches below must come
  // from the node.
  ItemPtr b = make_item(LF_CLASS_SKYBOX);
  ASSERT_EQ(b->load_visitem_from_node(pak.get_root()->find("sky")), 1);
  EXPECT_EQ(b->get_id(), a->get_id());
  EXPECT_EQ(b->get_name(), "天空");
  EXPECT_EQ(b->is_visible(), 0);
  EXPECT_EQ(b->get_wts(), a->get_wts());
  EXPECT_EQ(b->get_box(), a->get_box());
}

// Hand-built nodes for the reader: which keys there are decides what loads.
class ItemReadTest : public ItemNodeTest {
 protected:
  // Null matrix pointers leave their keys out. No visible or box key is ever written, so the
  // successful loads below also show that a node may lack them.
  CPakNode* build(const char* type, bool with_id, const CGuid& id, const MAT* wts, const MAT* mesh_matrix) {
    EXPECT_EQ(pak.create(path("hand.tpk")), 1);
    CPakNode* dir = pak.get_root()->create_dir_node("item");
    dir->create_data_node("lf_type", NODE_STR32, type);
    if (with_id) dir->create_data_node("id", NODE_GUID, &id);
    dir->create_data_node("name", NODE_STR32, "loaded");
    if (wts) dir->create_data_node("wts", NODE_MATRIX, wts);
    if (mesh_matrix) dir->create_data_node("MESH_MATRIX", NODE_MATRIX, mesh_matrix);
    return dir;
  }
  // The returned node belongs to this file, so the file stays open as a member while a test uses
  // the node.
  CPakFile pak;
};

TEST_F(ItemReadTest, ZeroOrMissingIdentifierIsRegenerated) {
  for (bool with_id : {true, false}) {
    // Closes the file of the previous round before build creates it again under the same name. In
    // the first round nothing has been opened yet.
    pak.close_file();
    CPakNode* n = build("IMesh", with_id, CGuid(), nullptr, nullptr);
    ItemPtr item = make_item(LF_CLASS_MESH);
    const CGuid before = item->get_id();
    ASSERT_EQ(item->load_visitem_from_node(n), 1);
    EXPECT_FALSE(item->get_id().is_zero()) << with_id;
    // The item gets a new identifier in both cases; the one it had before loading is not kept.
    EXPECT_NE(item->get_id(), before) << with_id;
    EXPECT_EQ(item->get_name(), "loaded");
  }
}

TEST_F(ItemReadTest, MatrixComesFromWtsThenMeshMatrixElseIdentity) {
  const MAT a = MAT::get_pan_matrix(1, 2, 3), b = MAT::get_pan_matrix(4, 5, 6);
  struct Case {
    const MAT* wts;
    const MAT* mesh;
    MAT want;
  };
  // With both keys present wts wins, MESH_MATRIX is used when it stands alone, and with neither
  // the result is the identity.
  for (const Case& c : {Case{&a, &b, a}, Case{nullptr, &b, b}, Case{nullptr, nullptr, MAT::get_identity()}}) {
    pak.close_file();
    CPakNode* n = build("IMesh", true, CGuid::s_gen_new(), c.wts, c.mesh);
    ItemPtr item = make_item(LF_CLASS_MESH);
    // Gives the item a scaling first, so the identity expected in the third case cannot be a value
    // left over from its construction.
    item->set_wts(MAT::get_scaling_matrix(3, 3, 3));
    ASSERT_EQ(item->load_visitem_from_node(n), 1);
    EXPECT_EQ(item->get_wts(), c.want);
  }
}

TEST_F(ItemReadTest, OtherTypeIsRefusedAndLeavesDefaults) {
  CPakNode* n = build("ICamObj", true, CGuid::s_gen_new(), nullptr, nullptr);
  ItemPtr item = make_item(LF_CLASS_MODEL);
  // The name, visibility and box are all set away from their defaults, so the checks after the
  // refusal show that the load reset them and did not just return early.
  item->set_name("before");
  item->set_visible(0);
  item->set_box(CBox(VEC(0, 0, 0), VEC(1, 1, 1)));
  const CGuid before = item->get_id();
  EXPECT_EQ(item->load_visitem_from_node(n), 0);
  EXPECT_FALSE(item->get_id().is_zero());
  EXPECT_NE(item->get_id(), before);
  EXPECT_EQ(item->get_name(), "Noname");
  EXPECT_EQ(item->is_visible(), 1);
  EXPECT_FALSE(item->get_box().is_valid());
  EXPECT_EQ(boxes.count(), 0u);

  // The alternative type name, compared without regard to case, is accepted.
  EXPECT_EQ(item->load_visitem_from_node(n, "icamobj"), 1);
  EXPECT_EQ(item->get_name(), "loaded");
  // Accepting the other type name loads the node's fields but leaves the item's own class code
  // alone.
  EXPECT_EQ(item->get_class_id(), LF_CLASS_MODEL);
}

}  // namespace
