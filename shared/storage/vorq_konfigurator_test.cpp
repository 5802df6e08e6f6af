/*
 * Tests the configurator tree: emptiness and parent links, freeing each owned configurator, item
 * and object exactly once while referenced objects live on, replacing the owned object, mapping
 * variant codes to item types with the class name in the error text, item defaults and storage,
 * and pick values that keep their own copy. The counting subclasses below add to one shared Freed
 * tally from their destructors, so counts can be read after the tree is gone.
 */
#include "vorq_konfigurator.h"

#include "vorq_error.h"
#include "vorq_test_objects.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vorq;
using vorq::test::Caught;
using vorq::test::CountedObject;

namespace {

// Destructor tallies by kind. The counted objects hold it by reference, so it outlives them.
struct Freed {
    int configurators = 0;
    int items = 0;
    int objects = 0;
};

// Derives from the INI configurator so the tree root can be given a storage. Its destructor still
// runs when the object is held as a base configurator pointer.
class CountedKonfigurator : public TVorqIniKonfigurator {
public:
    explicit CountedKonfigurator(Freed& freed) : FFreed(freed) {}
    ~CountedKonfigurator() override { ++FFreed.configurators; }

private:
    Freed& FFreed;
};

class CountedItem : public TVorqIniKonfiguratorItem {
public:
    explicit CountedItem(Freed& freed) : FFreed(freed) {}
    ~CountedItem() override { ++FFreed.items; }

private:
    Freed& FFreed;
};

// A child with nothing in it still makes its parent non-empty. With one child, Child(1) raises
// with the bad index in the message.
TEST(Konfigurator, NewIsEmptyUntilItGetsAChildOrItem)
{
    TVorqKonfigurator root;
    EXPECT_TRUE(root.IsEmpty());
    EXPECT_TRUE(root.FormAutoSize);
    EXPECT_EQ(root.Parent(), nullptr);
    auto child = std::make_unique<TVorqKonfigurator>();
    TVorqKonfigurator* c = child.get();
    EXPECT_EQ(root.AddChildConfig(std::move(child)), 0);
    EXPECT_FALSE(root.IsEmpty());
    EXPECT_TRUE(c->IsEmpty());
    EXPECT_EQ(c->Parent(), &root);
    EXPECT_EQ(root.ChildCount(), 1);
    EXPECT_EQ(root.Child(0), c);
    EXPECT_EQ(Caught([&] { root.Child(1); }), "List index out of bounds (1)");
}

// The tree is a root with two children and two grandchildren under each. That gives 1+2+4 = 7
// configurators and 4+2+1 = 7 items, one per grandchild, per child and on the root. Owned objects
// are 1 on the root plus 4 on the grandchildren, 5 in all.
TEST(Konfigurator, ATreeFreesEveryConfiguratorItemAndOwnedObjectOnce)
{
    Freed freed;
    int notOwned = 0;
    CountedObject reference(notOwned), pickObject(notOwned);
    TVorqMemStorage storage;
    {
        auto root = std::make_unique<CountedKonfigurator>(freed);
        root->SetStorage(&storage);
        root->ObjectData = &reference;
        root->SetOwnedObjectData(std::make_unique<CountedObject>(freed.objects));
        for (int level1 = 0; level1 < 2; ++level1) {
            auto child = std::make_unique<CountedKonfigurator>(freed);
            for (int level2 = 0; level2 < 2; ++level2) {
                auto grandChild = std::make_unique<CountedKonfigurator>(freed);
                auto item = std::make_unique<CountedItem>(freed);
                item->AddPickValueItem("a", Variant(1));
                item->PickList.AddObject("x", &pickObject);
                item->ObjectData = &reference;
                grandChild->Add(std::move(item));
                grandChild->SetOwnedObjectData(std::make_unique<CountedObject>(freed.objects));
                child->AddChildConfig(std::move(grandChild));
            }
            child->Add(std::make_unique<CountedItem>(freed));
            root->AddChildConfig(std::move(child));
        }
        root->Add(std::make_unique<CountedItem>(freed));
        // Moving the unique_ptrs into the tree only hands over ownership, so nothing is freed
        // until the root goes out of scope.
        EXPECT_EQ(freed.configurators + freed.items + freed.objects, 0);
    }
    EXPECT_EQ(freed.configurators, 7);
    EXPECT_EQ(freed.items, 7);
    EXPECT_EQ(freed.objects, 5);
    // notOwned is counted by the reference and pick-list objects, which live until the end of the
    // test, so any free of them by the tree would show here.
    EXPECT_EQ(notOwned, 0) << "references, pick-list objects and storages are never freed";
    // The storage can still be queried after the tree that pointed at it is gone.
    EXPECT_FALSE(storage.SectionExists("x"));
}

TEST(Konfigurator, OwnedObjectDataIsReplacedAndTheHeldOneKept)
{
    int freed = 0;
    TVorqKonfigurator k;
    k.SetOwnedObjectData(std::make_unique<CountedObject>(freed));
    TObject* first = k.OwnedObjectData();
    // A fresh unique_ptr wraps the pointer already held. The setter must keep that object rather
    // than free it, or the configurator would end up holding a freed object.
    k.SetOwnedObjectData(std::unique_ptr<TObject>(first)); // the very object it holds
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(k.OwnedObjectData(), first);
    k.SetOwnedObjectData(std::make_unique<CountedObject>(freed));
    EXPECT_EQ(freed, 1);
    // Passing null frees the current object and leaves nothing held.
    k.SetOwnedObjectData(nullptr);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(k.OwnedObjectData(), nullptr);
}

// Mapped codes are 3, 6, 7, 11, 256 and 258; every other listed code raises. The message names the
// runtime class, as the shortcut configurator case shows.
TEST(Konfigurator, VarTypeToKonfItemType)
{
    TVorqKonfigurator k;
    struct Case {
        std::uint16_t code;
        TVorqKonfiguratorItemType type;
    } mapped[] = {{3, vkonfiTypInteger},  {6, vkonfiTypCurrency}, {7, vkonfiTypDate},
                  {11, vkonfiTypBoolean}, {256, vkonfiTypString}, {258, vkonfiTypString}};
    for (const Case& c : mapped)
        EXPECT_EQ(k.VarTypeToKonfItemType(c.code), c.type) << c.code;
    for (std::uint16_t code : {0, 1, 2, 5, 8, 20, 257})
        EXPECT_EQ(
            Caught([&] { k.VarTypeToKonfItemType(code); }),
            QStringLiteral("Nie zaimplementowano konwersji:%1 w VarTypeToKonfItemType TVorqKonfigurator").arg(code));
    TVorqShortCutKonfigurator s;
    EXPECT_EQ(Caught([&] { s.VarTypeToKonfItemType(5); }),
              "Nie zaimplementowano konwersji:5 w VarTypeToKonfItemType TVorqShortCutKonfigurator");
    // Real variants go through VarType: text, bool and Currency map. Double (5) and null (1) are
    // codes the mapping rejects.
    EXPECT_EQ(k.VarTypeToKonfItemType(VarType(Variant("tekst"))), vkonfiTypString);
    EXPECT_EQ(k.VarTypeToKonfItemType(VarType(Variant(true))), vkonfiTypBoolean);
    EXPECT_EQ(k.VarTypeToKonfItemType(VarType(Variant(Currency{12}))), vkonfiTypCurrency);
    EXPECT_EQ(VarType(Variant(1.5)), varDouble);
    EXPECT_EQ(VarType(Variant::Null()), varNull);
}

// Storage() raises until SetStorage is called. AddItem appends in call order, and a new item has
// empty text fields, an empty default and no key values.
TEST(IniKonfigurator, ItemsAndStorage)
{
    TVorqShortCutKonfigurator k;
    EXPECT_EQ(Caught([&] { k.Storage(); }), "Nie zadano Storage - TVorqShortCutKonfigurator");
    TVorqIniKonfiguratorItem* a = k.AddItem();
    TVorqIniKonfiguratorItem* b = k.AddItem();
    EXPECT_EQ(k.Count(), 2);
    EXPECT_EQ(k.Items(0), a);
    EXPECT_EQ(k.IniItems(1), b);
    EXPECT_EQ(a->Section, "");
    EXPECT_EQ(b->Key, "");
    EXPECT_EQ(a->EditorType, vigcEdEdit);
    EXPECT_EQ(a->ItemType, vkonfiTypString);
    EXPECT_TRUE(a->DefaultValue.IsEmpty());
    EXPECT_EQ(a->MaxLength, 0);
    EXPECT_TRUE(a->KeyPreValues.empty());
    TVorqMemStorage storage;
    k.SetStorage(&storage);
    EXPECT_EQ(&k.Storage(), &storage);
    // The shortcut list is created already sorted and empty.
    EXPECT_TRUE(k.AvailableShortCuts().Sorted());
    EXPECT_EQ(k.AvailableShortCuts().Count(), 0);
}

TEST(KonfiguratorItem, PickValuesKeepTheirOwnCopy)
{
    TVorqKonfiguratorItem item;
    Variant value(5);
    EXPECT_EQ(item.AddPickValueItem("pięć", value), 0);
    // Reassigning the caller's variant after the add leaves the stored pick value at 5.
    value = Variant("changed");
    EXPECT_EQ(item.AddPickValueItem("dwa", Variant(2)), 1);
    ASSERT_EQ(item.PickValueList().size(), 2u);
    EXPECT_EQ(item.PickValueList()[0]->Caption, "pięć");
    EXPECT_TRUE(item.PickValueList()[0]->Value == Variant(5));
}

} // namespace
