/*
 * Checks the ordered field list and the attachment list that a failure report is built from. The
 * field tests run on a free-standing list or on the header list of a failure; with the latter, the
 * failure's change stamp is read before and after a call to tell a real change from a repeat.
 * Names are then read back by index, so the comparisons cover order as well as content. The
 * attachment test adds files with some details left blank, reads the filled-in rows, then removes
 * from the list while a copy is kept.
 */
#include "crashreport/core/exception/zorExcept_Fields.h"

#include <gtest/gtest.h>

#include "crashreport/core/exception/zorExcept_Exception.h"
#include "tests/crashreport/ZorSettingsSupport.h"

namespace {

// Reads the names by index in list order, so a field at the wrong place fails the comparison just
// as a missing one does.
std::vector<std::u16string> Names(const IZXFields& fields)
{
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < fields.FieldCount(); ++i)
        names.push_back(fields.FieldNameAt(i));
    return names;
}

// A field list that belongs to a failure, so that its change steps show as
// advances of the failure's change stamp.
// Its report is wanted, so that the list takes changes.
struct TOwnedFields {
    // The flag has to be set before the list is used: without it the puts in these tests would be
    // dropped and the stamp would stand still.
    static std::shared_ptr<TIZXException> WantingReport()
    {
        std::shared_ptr<TIZXException> exception = TIZXException::Create();
        exception->SetWantReport(true);
        return exception;
    }
    TSlotsGuard Slots;
    std::shared_ptr<TIZXException> Exception = WantingReport();
    // Members are built in the order declared, so this line must stay below Exception, which it
    // reads. Slots comes first and is therefore torn down last, after the failure and its list.
    std::shared_ptr<IZXFields> Fields = Exception->HeaderFields();
    uint64_t Changes() const { return Exception->ChangeStamp(); }
};

TEST(ZorFields, TheInsertIndexFollowsInsertsAndRemovals)
{
    auto fields = TIZXFields::CreateOpen();
    for (const char16_t* name : {u"a", u"b", u"c", u"d"})
        fields->PutField(name, u"1");
    // Index 3 points in front of "d". The insert at 1 and the removal at 0 both happen before it,
    // so it moves to 4 and back to 3 and still points in front of "d". "put" then lands at 3 and
    // pushes the index to 4.
    fields->SetInsertIndex(3);
    fields->InsertFieldAt(1, u"new", u"x");
    EXPECT_EQ(fields->InsertIndex(), 4);
    fields->RemoveFieldAt(0);
    EXPECT_EQ(fields->InsertIndex(), 3);
    // A field not yet there goes to the insert index.
    fields->PutField(u"put", u"y");
    EXPECT_EQ(Names(*fields), (std::vector<std::u16string>{u"new", u"b", u"c", u"put", u"d"}));
    EXPECT_EQ(fields->InsertIndex(), 4);
    // At 0 or below, new fields go to the end; indexes are clamped.
    fields->SetInsertIndex(0);
    fields->PutField(u"last", u"z");
    fields->InsertFieldAt(-5, u"first", u"z");
    fields->InsertFieldAt(99, u"end", u"z");
    EXPECT_EQ(Names(*fields),
              (std::vector<std::u16string>{u"first", u"new", u"b", u"c", u"put", u"d", u"last", u"end"}));
}

TEST(ZorFields, PuttingAndInserting)
{
    TOwnedFields owned;
    IZXFields& fields = *owned.Fields;
    // Content is trimmed at both ends on its way in, line breaks included, and names are matched
    // without case. A missing name and an index out of range both read as empty text, not as an
    // error.
    fields.PutField(u"Name", u"  Ada \r\n");
    EXPECT_EQ(fields.FieldContent(u"name"), u"Ada");
    EXPECT_EQ(fields.IndexOfField(u"NAME"), 0);
    EXPECT_EQ(fields.FieldContent(u"missing"), u"");
    EXPECT_EQ(fields.FieldNameAt(5), u"");

    // The same content again is no change; a case-only rename is one.
    uint64_t before = owned.Changes();
    fields.PutField(u"Name", u"Ada");
    EXPECT_EQ(owned.Changes(), before);
    // PutField takes over the new spelling of a name it matched without case, so this counts as a
    // change though the content is equal.
    fields.PutField(u"NAME", u"Ada");
    EXPECT_EQ(owned.Changes(), before + 1);
    EXPECT_EQ(fields.FieldNameAt(0), u"NAME");

    // Blank content removes the field.
    fields.PutField(u"Other", u"x");
    fields.StoreField(u"name", u" \t ");
    EXPECT_EQ(Names(fields), (std::vector<std::u16string>{u"Other"}));
    fields.PutField(u"gone", u"");
    EXPECT_EQ(fields.FieldCount(), 1);

    // Inserting a name that is there moves it, as one change.
    fields.PutField(u"b", u"2");
    fields.PutField(u"c", u"3");
    before = owned.Changes();
    // The index is counted while the old entry is still in place. In Other, b, c the 3 means
    // behind "c"; once the old entry is taken out, the field ends up at 2.
    fields.InsertFieldAt(3, u"OTHER", u"x2");
    EXPECT_EQ(Names(fields), (std::vector<std::u16string>{u"b", u"c", u"OTHER"}));
    EXPECT_EQ(owned.Changes(), before + 1);
    // Unlike PutField, an insert at the same place with the same content keeps the old spelling:
    // the name is still "OTHER" in the last check of this test.
    fields.InsertFieldAt(2, u"other", u"x2"); // in place with its content
    EXPECT_EQ(owned.Changes(), before + 1);
    fields.InsertFieldAt(0, u"blank", u"  ");
    EXPECT_EQ(fields.FieldCount(), 3);

    // Renames compare with case; out of range nothing happens.
    before = owned.Changes();
    fields.RenameFieldAt(0, u"b");
    fields.RenameFieldAt(7, u"x");
    EXPECT_EQ(owned.Changes(), before);
    fields.RenameFieldAt(0, u"B");
    EXPECT_EQ(fields.FieldNameAt(0), u"B");
    EXPECT_EQ(owned.Changes(), before + 1);
    fields.RemoveField(u"c");
    fields.RemoveFieldAt(9);
    EXPECT_EQ(Names(fields), (std::vector<std::u16string>{u"B", u"OTHER"}));
}

TEST(ZorFields, AListWhoseChangesWereNeverAllowed)
{
    // A list made directly, not by CreateOpen, ignores changes until AllowChanges. The early calls
    // are dropped rather than kept for later: the final count is 1, where a replayed "b" would
    // make it 2.
    TIZXFields fields;
    fields.PutField(u"a", u"1");
    fields.InsertFieldAt(0, u"b", u"2");
    EXPECT_EQ(fields.FieldCount(), 0);
    fields.AllowChanges();
    fields.PutField(u"a", u"1");
    EXPECT_EQ(fields.FieldCount(), 1);
}

TEST(ZorFields, CopiesHaveNoOwners)
{
    TOwnedFields owned;
    owned.Fields->PutField(u"x", u"1");
    owned.Fields->PutField(u"y", u"2");
    const auto copy = owned.Fields->CopyFields();
    EXPECT_EQ(Names(*copy), (std::vector<std::u16string>{u"x", u"y"}));
    // The stamp is taken after the copy was made, so that only the edits to the copy could move
    // it.
    const uint64_t before = owned.Changes();
    copy->PutField(u"z", u"3");
    copy->RemoveField(u"x");
    EXPECT_EQ(owned.Changes(), before);
    EXPECT_EQ(owned.Fields->FieldCount(), 2);
}

TEST(ZorFields, LockingHoldsTheFailuresNotification)
{
    TOwnedFields owned;
    const uint64_t before = owned.Changes();
    // Locks nest. The first unlock leaves the stamp alone, and the last one reports both puts as a
    // single change. In between, ReportStale is the sign that the content has moved on without a
    // new stamp.
    owned.Fields->LockFields();
    owned.Fields->PutField(u"a", u"1");
    owned.Fields->LockFields();
    owned.Fields->PutField(u"b", u"2");
    owned.Fields->UnlockFields();
    EXPECT_EQ(owned.Changes(), before);
    EXPECT_TRUE(owned.Exception->ReportStale());
    owned.Fields->UnlockFields();
    EXPECT_EQ(owned.Changes(), before + 1);
    EXPECT_FALSE(owned.Exception->ReportStale());
}

TEST(ZorAttachments, DefaultsAndRemoval)
{
    const auto list = NewAttachmentList();
    // An attachment without a file path is not added, even when a name to send it as is given.
    list->AddAttachment(u"", u"x", u"", u"");
    EXPECT_EQ(list->AttachmentCount(), 0);
    list->AddAttachment(u"/logs/run.txt", u"", u"", u"");
    list->AddAttachment(u"C:\\logs\\archive.tar.gz", u"", u"logs.zip", u"");
    list->AddAttachment(u"/logs/README", u"", u"", u"");
    list->AddAttachment(u"/x", u"report.log", u"", u"upload");
    struct TRow {
        std::u16string File, SendAs, Zip, Field;
    };
    // A blank send name becomes the last part of the path, split at either kind of slash. A blank
    // field name becomes the send name without its last extension, so "archive.tar.gz" gives
    // "archive.tar". The zip name has no default and stays blank.
    const TRow rows[] = {
        {u"/logs/run.txt", u"run.txt", u"", u"run"},
        {u"C:\\logs\\archive.tar.gz", u"archive.tar.gz", u"logs.zip", u"archive.tar"},
        {u"/logs/README", u"README", u"", u"README"},
        {u"/x", u"report.log", u"", u"upload"},
    };
    ASSERT_EQ(list->AttachmentCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        TRow read;
        ASSERT_TRUE(list->AttachmentAt(i, read.File, read.SendAs, read.Zip, read.Field));
        EXPECT_EQ(read.File, rows[i].File);
        EXPECT_EQ(read.SendAs, rows[i].SendAs);
        EXPECT_EQ(read.Zip, rows[i].Zip);
        EXPECT_EQ(read.Field, rows[i].Field);
    }
    TRow none;
    EXPECT_FALSE(list->AttachmentAt(4, none.File, none.SendAs, none.Zip, none.Field));

    const auto copy = list->CopyAttachments();
    // Paths are matched without case, so this removes "/logs/README", and the second call finds
    // nothing left. The copy was taken earlier and keeps its 4 entries.
    EXPECT_TRUE(list->RemoveAttachment(u"/LOGS/readme"));
    EXPECT_FALSE(list->RemoveAttachment(u"/logs/readme"));
    EXPECT_EQ(list->AttachmentCount(), 3);
    EXPECT_EQ(copy->AttachmentCount(), 4);
    list->ClearAttachments();
    EXPECT_EQ(list->AttachmentCount(), 0);
}

} // namespace
