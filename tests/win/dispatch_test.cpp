// Late-bound automation against WMI's scripting objects, which every
// Windows (and Wine) has.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <functional>
#include <utility>
#include <vector>

#include "korvane/error.h"
#include "kwin/dispatch.h"
#include "kwin/text.h"

namespace kwin {
namespace {

// Each test here runs in a single-threaded apartment, entered in SetUp and left in TearDown, after
// the test's own Dispatch and Variant locals are gone.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }

  // Connects through WMI's scripting locator with "." and three empty texts, and gives the
  // services object from ConnectServer's answer.
  static Dispatch Services() {
    return Dispatch::Create("WbemScripting.SWbemLocator")
        .Call("ConnectServer", {Variant("."), Variant(""), Variant(""), Variant("")})
        .Object();
  }
};

// Gives the text of a korvane::Error the action throws, or "no error"; any other exception goes on
// to the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const korvane::Error& error) {
    return error.what();
  }
  return "no error";
}

// A window's thread becomes a single-threaded apartment; one that is a
// multi-threaded apartment already cannot, and says why.
TEST(ComApartment, IsMadeOrRefusedWithTheSystemsReason) {
  std::string made, refused;
  // The test gets a thread of its own, so that the multi-threaded apartment entered below stays
  // off the test's thread.
  std::thread thread([&] {
    made = ErrorOf([] { ComApartment apartment; });
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    refused = ErrorOf([] { ComApartment apartment; });
    CoUninitialize();
  });
  thread.join();
  EXPECT_EQ(made, "no error");
  // rfind with position 0 only matches at the start, so this checks that the reason begins with
  // the text, whatever follows it.
  EXPECT_EQ(refused.rfind("Cannot initialise COM (HRESULT 0x80010106)", 0), 0u) << refused;
}

TEST_F(DispatchTest, CallsReadsAndWalksByName) {
  Dispatch systems =
      Services().Call("ExecQuery", {Variant("SELECT * FROM Win32_OperatingSystem")}).Object();
  std::vector<std::string> names;
  std::vector<std::string> counts;
  // The query gives a collection; each item's object is read by name as the walk visits it.
  systems.ForEach([&](const Variant& system) {
    names.push_back(system.Object().Get("Name").Text());
    counts.push_back(system.Object().Get("OSLanguage").Text());  // a number, as text
  });
  ASSERT_EQ(names.size(), 1u);
  EXPECT_FALSE(names[0].empty());
  // OSLanguage comes back as a number, so Text gives its digits and stoi reads them back.
  EXPECT_GT(std::stoi(counts[0]), 0) << counts[0];
  // Copies hold the same text; the arguments are passed in the order written.
  Variant text("多 字节 text");
  Variant copy = text;
  EXPECT_EQ(copy.Text(), "多 字节 text");
}

TEST_F(DispatchTest, FailuresNameWhatWasAskedAndTheHresult) {
  struct Case {
    std::function<void()> action;
    const char* start;
  };
  // Only the start of each text is compared; where a case ends in "HRESULT 0x", the number after
  // it is not checked.
  const Case cases[] = {
      {[] { Dispatch::Create("Korvane.NoSuchObject"); },
       "Cannot create Korvane.NoSuchObject (HRESULT 0x800401F3)"},
      {[] { Services().Call("NoSuchMethod"); }, "Unknown member NoSuchMethod (HRESULT 0x"},
      {[] { Services().Call("ExecQuery", {Variant("SELEC nothing")}); },
       "Call of ExecQuery failed (HRESULT 0x80041017)"},
      {[] { Variant().Object(); }, "Not an object: a value of type 0"},
      {[] { Services().Get("Security_").Text(); },
       "Cannot read a value of type 9 as text (HRESULT 0x"},
  };
  for (const Case& c : cases) {
    std::string text = ErrorOf(c.action);
    // A text shorter than the expected start gives a shorter substring and fails.
    EXPECT_EQ(text.substr(0, std::string(c.start).size()), c.start) << text;
  }
}

// Automation objects of the test's own that count their references: each
// one made is counted live until its last reference is given back, so that
// a reference kept anywhere shows. A collection answers "Item" (an object
// whose "Name" is its number), "Fail" (a failure it describes itself) and
// the enumerator of its three items.
int live = 0;

// live counts objects made and not yet destroyed; each one starts with one reference, its maker's,
// and Drop deletes it at zero, the virtual destructor reaching the derived part.
class Counted {
 public:
  Counted() { ++live; }
  virtual ~Counted() { --live; }
  ULONG Add() { return ++references_; }
  ULONG Drop() {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  ULONG references_ = 1;
};

// Member i of the list, counted from 0, has DISPID i + 1, so no member has DISPID 0 or a negative
// one.
class TestObject : public IDispatch, public Counted {
 public:
  using Member = std::function<HRESULT(VARIANT* result, EXCEPINFO* exception)>;
  explicit TestObject(std::vector<std::pair<std::wstring, Member>> members)
      : members_(std::move(members)) {}

  // Answers IUnknown and IDispatch with the same pointer and adds the reference that the caller
  // gives back.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown && iid != IID_IDispatch) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return Drop(); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Only the first name is looked up: for the collection, "Item" is 1, "Fail" 2 and "_NewEnum" 3.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID,
                                          DISPID* ids) override {
    for (size_t i = 0; i < members_.size(); ++i)
      if (members_[i].first == names[0]) {
        ids[0] = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  // Arguments, flags and locale are ignored, so a member answers the same whether it is called or
  // read as a property.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO* exception, UINT*) override {
    // For the collection DISPID_NEWENUM becomes 3, "_NewEnum".
    if (id == DISPID_NEWENUM) id = static_cast<DISPID>(members_.size());  // the last member
    if (id < 1 || static_cast<size_t>(id) > members_.size()) return DISP_E_MEMBERNOTFOUND;
    return members_[static_cast<size_t>(id) - 1].second(result, exception);
  }

 private:
  std::vector<std::pair<std::wstring, TestObject::Member>> members_;
};

// An object whose one member "Name" answers the number as a BSTR; the reference new gives passes
// to whoever takes the pointer.
TestObject* MakeItem(int number) {
  return new TestObject({{L"Name", [number](VARIANT* result, EXCEPINFO*) {
                            result->vt = VT_BSTR;
                            result->bstrVal = SysAllocString(std::to_wstring(number).c_str());
                            return S_OK;
                          }}});
}

// Hands out items 1, 2 and 3, one per Next whatever count is asked, then S_FALSE: after the third,
// next_ is 4.
class TestEnumerator : public IEnumVARIANT, public Counted {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown && iid != IID_IEnumVARIANT) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IEnumVARIANT*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return Drop(); }
  HRESULT STDMETHODCALLTYPE Next(ULONG, VARIANT* item, ULONG* fetched) override {
    if (next_ > 3) return S_FALSE;
    item->vt = VT_DISPATCH;
    // Each item is made new, and its one reference goes to the caller inside the VARIANT.
    item->pdispVal = MakeItem(next_++);
    if (fetched) *fetched = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

 private:
  int next_ = 1;
};

// The three members in this order, with "_NewEnum" last so that DISPID_NEWENUM reaches it.
TestObject* MakeCollection() {
  return new TestObject({
      {L"Item",
       [](VARIANT* result, EXCEPINFO*) {
         result->vt = VT_DISPATCH;
         result->pdispVal = MakeItem(7);
         return S_OK;
       }},
      {L"Fail",
       [](VARIANT*, EXCEPINFO* exception) {
         // A failure that describes itself fills the EXCEPINFO and answers DISP_E_EXCEPTION; its
         // description must reach the error's text.
         exception->bstrDescription = SysAllocString(L"the collection is gone");
         exception->bstrSource = SysAllocString(L"test");
         exception->scode = E_FAIL;
         return DISP_E_EXCEPTION;
       }},
      {L"_NewEnum",
       [](VARIANT* result, EXCEPINFO*) {
         // The enumerator is given as IUnknown; a caller asks it for IEnumVARIANT.
         result->vt = VT_UNKNOWN;
         result->punkVal = static_cast<IEnumVARIANT*>(new TestEnumerator);
         return S_OK;
       }},
  });
}

// Every reference that calls, reads, walks and failures take is given
// back, also when a visit throws.
TEST(Dispatch, EveryReferenceTakenIsGivenBack) {
  // Counts left by earlier tests would spoil the check that every object is gone at the end.
  live = 0;
  {
    Dispatch collection(MakeCollection());
    EXPECT_EQ(collection.Call("Item").Object().Get("Name").Text(), "7");
    std::vector<std::string> names;
    collection.ForEach(
        [&](const Variant& item) { names.push_back(item.Object().Get("Name").Text()); });
    EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "3"}));
    // A visit that throws part way through must still give back the enumerator and the item it
    // held.
    EXPECT_THROW(collection.ForEach([](const Variant&) { throw korvane::Error("a visit failed"); }),
                 korvane::Error);
    std::string failure = ErrorOf([&] { collection.Call("Fail"); });
    EXPECT_NE(failure.find("the collection is gone"), std::string::npos) << failure;
    Variant held = collection.Call("Item");
    Variant copy = held;
    Dispatch moved = std::move(collection);
    // held, copy and moved keep the collection and an item alive together; closing the scope has
    // to bring live back to 0.
    EXPECT_GT(live, 1);
  }
  EXPECT_EQ(live, 0);
}

// A 3 × 2 array of texts "r<row>c<col>", as a range's Value gives it.
Variant TextArray() {
  // Each bound is a count and a lower bound: 3 rows and 2 columns, each numbered from 1.
  SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, 1}};
  Variant values;
  values.get()->vt = VT_ARRAY | VT_VARIANT;
  values.get()->parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
  for (LONG row = 1; row <= 3; ++row)
    for (LONG col = 1; col <= 2; ++col) {
      LONG at[2] = {row, col};
      // The texts name rows and columns from 0, as ForEachValue gives them: index {1, 2} holds
      // "r0c1".
      Variant text("r" + std::to_string(row - 1) + "c" + std::to_string(col - 1));
      // SafeArrayPutElement copies the VARIANT, so text still frees its own string.
      EXPECT_EQ(SafeArrayPutElement(values.get()->parray, at, text.get()), S_OK);
    }
  return values;
}

TEST(ForEachValue, VisitsRowByRowAndTakesAPlainValueAsOne) {
  Variant values = TextArray();
  std::vector<std::string> seen;
  // Records each cell as "row,col=text", with row and col counted from 0.
  auto record = [&](int row, int col, const VARIANT& value) {
    seen.push_back(std::to_string(row) + "," + std::to_string(col) + "=" + Narrow(value.bstrVal));
  };
  ArraySize size = ForEachValue(*values.get(), record);
  EXPECT_EQ(size.rows, 3);
  EXPECT_EQ(size.cols, 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"0,0=r0c0", "0,1=r0c1", "1,0=r1c0", "1,1=r1c1",
                                            "2,0=r2c0", "2,1=r2c1"}));
  // No lock ForEachValue took on the array is left once it returns.
  EXPECT_EQ(values.get()->parray->cLocks, 0u);

  // A value that is no array is visited as the one cell 0,0 and sized 1 × 1.
  Variant one("only");
  seen.clear();
  size = ForEachValue(*one.get(), record);
  EXPECT_EQ(size.rows, 1);
  EXPECT_EQ(size.cols, 1);
  EXPECT_EQ(seen, std::vector<std::string>{"0,0=only"});
}

TEST(ForEachValue, UnlocksTheArrayWhenAVisitThrows) {
  Variant values = TextArray();
  int visits = 0;
  EXPECT_THROW(ForEachValue(*values.get(),
                            [&](int, int, const VARIANT&) {
                              // Row by row, the third visit is cell 1,0.
                              if (++visits == 3)
                                throw korvane::Error("a cell that cannot be shown");
                            }),
               korvane::Error);
  EXPECT_EQ(visits, 3);
  EXPECT_EQ(values.get()->parray->cLocks, 0u);
  // Locked, the array could not be freed.
  SAFEARRAY* array = std::exchange(values.get()->parray, nullptr);
  // Emptied, the Variant frees nothing in its destructor, so the array taken out of it is freed
  // only once, here.
  values.get()->vt = VT_EMPTY;
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

}  // namespace
}  // namespace kwin
