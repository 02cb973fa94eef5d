/*
 * Reads and checks the error object a failed call leaves on the thread, and prepares and checks
 * the fixture around each test. ExpectFailure compares the result code, then takes the posted
 * error through TakePosted, so it must directly follow the call it judges. The error slot is
 * emptied before and after each test, so none inherits an old error.
 */
#include "host_test_support.h"

namespace kru::test {

namespace {

// Takes over the string and frees it; null gives an empty text.
std::string Text(BSTR text) {
    if (text == nullptr) return {};
    const std::string utf8 =
        kru::host::Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text)));
    SysFreeString(text);
    return utf8;
}

}  // namespace

std::optional<Posted> TakePosted() {
    IErrorInfo* info = nullptr;
    // GetErrorInfo also clears the thread's slot, so a second call finds nothing.
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return std::nullopt;
    Posted posted;
    BSTR text = nullptr;
    EXPECT_EQ(info->GetGUID(&posted.iid), S_OK);
    EXPECT_EQ(info->GetDescription(&text), S_OK);
    posted.description = Text(text);
    text = nullptr;
    EXPECT_EQ(info->GetSource(&text), S_OK);
    posted.source = Text(text);
    text = nullptr;
    EXPECT_EQ(info->GetHelpFile(&text), S_OK);
    posted.helpFile = Text(text);
    EXPECT_EQ(info->GetHelpContext(&posted.context), S_OK);
    info->Release();
    return posted;
}

void ExpectFailure(HRESULT got, HRESULT hr, REFIID iid, const std::string& mention) {
    EXPECT_EQ(static_cast<uint32_t>(got), static_cast<uint32_t>(hr));
    const std::optional<Posted> posted = TakePosted();
    ASSERT_TRUE(posted) << "no error object posted";
    EXPECT_EQ(kru::host::FormatGuid(posted->iid), kru::host::FormatGuid(iid));
    EXPECT_EQ(posted->source, "Consolux");
    EXPECT_EQ(posted->helpFile, "consolux.hlp");
    EXPECT_NE(posted->context, 0u);
    // With the default empty mention find returns 0, so any description passes.
    EXPECT_NE(posted->description.find(mention), std::string::npos) << posted->description;
}

void HostTest::SetUp() { SetErrorInfo(0, nullptr); }

void HostTest::TearDown() {
    // Runs before members are destroyed, so derived fixtures must release their pointers first.
    if (expectBalanced) {
        EXPECT_EQ(db.outstandingReferences(), 0) << "references handed out and not returned";
    }
    SetErrorInfo(0, nullptr);
}

KruPtr<IkruObject> HostTest::Create(REFGUID type) {
    KruPtr<IkruObject> object;
    EXPECT_EQ(config->CreateInstance(type, 1, object.put()), S_OK);
    return object;
}

KruPtr<IkruObject> HostTest::Get(uint32_t number) {
    KruPtr<IkruObject> object;
    const std::optional<kru::host::ObjectView> view = db.object(number);
    if (view) {
        EXPECT_EQ(config->GetObject(view->id, object.put()), S_OK);
    }
    return object;
}

}  // namespace kru::test
