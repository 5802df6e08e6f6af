/*
 * Qt Test cases for the editor properties and their registry, using a small subclass,
 * TSampleProperties, that counts change notices by overriding DoChanged. The tests check the
 * default settings and that nested BeginUpdate/EndUpdate pairs fold many changes into one notice.
 * They also check that Assign copies settings and the OnChange handler while reusing the target's
 * existing button objects, and that a bad button index raises EVorqError. The last test checks
 * that a registration object adds a registry entry for its lifetime and removes it when destroyed.
 */
#include "vorq_edit_properties.h"
#include "vorq_edit_registry.h"
#include "vorq_error.h"

#include <QtTest>

using namespace vorq;

namespace {

class TSampleProperties : public TVorqCustomEditProperties {
    Q_OBJECT
public:
    using TVorqCustomEditProperties::TVorqCustomEditProperties;
    // Gives a new object of the sample class; the Clone check in
    // AssignCopiesSettingsEventsAndKeepsButtons expects the copy to be of this type.
    std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const override
    {
        return std::make_unique<TSampleProperties>();
    }
    int Notices = 0;

protected:
    // Counts each notice, then runs the base behaviour, so the tests can compare Notices after
    // each step.
    void DoChanged() override
    {
        ++Notices;
        TVorqCustomEditProperties::DoChanged();
    }
};

} // namespace

class EditPropertiesTest : public QObject {
    Q_OBJECT
private slots:
    void Defaults()
    {
        TSampleProperties p;
        QCOMPARE(p.BeepOnError(), false);
        QCOMPARE(p.ReadOnly(), false);
        QCOMPARE(p.ValidateOnEnter(), false);
        QVERIFY(p.ClearKey().isEmpty());
        QCOMPARE(p.ClickKey(), QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Return)));
        QCOMPARE(p.Alignment().Horz, TVorqAlignmentHorz::taLeftJustify);
        QCOMPARE(p.Buttons()->Count(), 0);
        QCOMPARE(p.ClassName(), QStringLiteral("TSampleProperties"));
    }

    // Setting an unchanged value gives no notice. Inside nested updates only the outermost
    // EndUpdate notifies, and then only when something changed in between.
    void OneNoticePerUpdate()
    {
        TSampleProperties p;
        p.SetReadOnly(true);
        QCOMPARE(p.Notices, 1);
        p.SetReadOnly(true); // unchanged: no notice
        QCOMPARE(p.Notices, 1);
        p.BeginUpdate();
        p.BeginUpdate();
        p.SetBeepOnError(true);
        p.SetValidateOnEnter(true);
        p.Buttons()->Add();
        p.EndUpdate();
        // The inner EndUpdate still sits inside the outer update, so no notice is given yet.
        QCOMPARE(p.Notices, 1);
        p.EndUpdate();
        QCOMPARE(p.Notices, 2);
        p.BeginUpdate();
        p.EndUpdate(); // nothing changed: no notice
        QCOMPARE(p.Notices, 2);
    }

    // Assign must raise exactly one notice. It keeps the target's own first button object, giving
    // it the source's kind, and adds a second button. It also copies OnChange, so calling the
    // target's handler increments the counter captured for the source.
    void AssignCopiesSettingsEventsAndKeepsButtons()
    {
        TSampleProperties source, target;
        int changes = 0;
        source.OnChange = [&](QObject*) { ++changes; };
        source.SetReadOnly(true);
        source.SetBeepOnError(true);
        source.SetAlignmentHorz(TVorqAlignmentHorz::taRightJustify);
        source.Buttons()->Add()->SetKind(TVorqEditButtonKind::bkGlyph);
        source.Buttons()->Add()->SetCaption(QStringLiteral("x"));
        TVorqEditButton* kept = target.Buttons()->Add();
        // Adding the kept button may already have notified; the reset leaves only the notices from
        // Assign to be counted.
        target.Notices = 0;
        target.Assign(source);
        QCOMPARE(target.Notices, 1);
        QCOMPARE(target.ReadOnly(), true);
        QCOMPARE(target.BeepOnError(), true);
        QCOMPARE(target.Alignment().Horz, TVorqAlignmentHorz::taRightJustify);
        QCOMPARE(target.Buttons()->Count(), 2);
        QCOMPARE(target.Buttons()->Items(0), kept);
        QCOMPARE(kept->Kind(), TVorqEditButtonKind::bkGlyph);
        QCOMPARE(target.Buttons()->Items(1)->Caption(), QStringLiteral("x"));
        QVERIFY(target.OnChange);
        target.OnChange(&target);
        QCOMPARE(changes, 1);
        std::unique_ptr<TVorqCustomEditProperties> clone = source.Clone();
        QVERIFY(qobject_cast<TSampleProperties*>(clone.get()));
        QCOMPARE(clone->Buttons()->Count(), 2);
    }

    // An index equal to Count is out of range, and the message carries the bad index.
    void ButtonIndexError()
    {
        TSampleProperties p;
        p.Buttons()->Add();
        try {
            p.Buttons()->Items(1);
            QFAIL("no error");
        } catch (const EVorqError& e) {
            QCOMPARE(e.Message(), QStringLiteral("List index out of bounds (1)"));
        }
    }

    void RegistryEntriesLiveWithTheirRegistration()
    {
        auto& registry = TVorqEditPropertiesRegistry::Instance();
        // The registry is one process-wide object, so counts are compared with its size before
        // this test.
        const int before = registry.Count();
        {
            TVorqEditPropertiesRegistration<TSampleProperties> reg(QStringLiteral("TSampleProperties"),
                                                                   QStringLiteral("Sample|Sample edit."));
            QCOMPARE(registry.Count(), before + 1);
            // Lower case on purpose: lookups ignore case.
            const TVorqRegisteredEditProperties* entry = registry.Find(QStringLiteral("tsampleproperties"));
            QVERIFY(entry);
            QCOMPARE(entry->DisplayName(), QStringLiteral("Sample"));
            QCOMPARE(entry->Hint(), QStringLiteral("Sample edit."));
            std::unique_ptr<TVorqCustomEditProperties> made = registry.Create(QStringLiteral("TSampleProperties"));
            QVERIFY(qobject_cast<TSampleProperties*>(made.get()));
        }
        // The registration's destructor removed the entry, so Create on the same name now gives
        // null.
        QCOMPARE(registry.Count(), before);
        QVERIFY(!registry.Create(QStringLiteral("TSampleProperties")));
    }
};

QTEST_MAIN(EditPropertiesTest)
#include "vorq_edit_properties_test.moc"
