// Error objects and BSTRs: libkruole natively, oleaut32 under Wine.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com.h"

namespace {

// The tests follow ownership through BSTRs and through the slot that SetErrorInfo fills and
// GetErrorInfo empties. Allocated strings are freed by the test, and objects are checked through
// the count that Release returns. This GUID serves twice: as the identifier stored in an error
// object, and as an interface that the object must refuse.
const GUID kSomeInterface = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(BstrTest, LengthPrefixAndTerminator) {
    const OLECHAR text[] = {'i', 'm', 'g', 0};
    BSTR copy = SysAllocString(text);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(3u, SysStringLen(copy));
    uint32_t bytes = 0;
    // The byte count sits in the four bytes before the first character; memcpy reads it without
    // assuming anything about pointer types.
    std::memcpy(&bytes, reinterpret_cast<const char*>(copy) - 4, 4);
    EXPECT_EQ(6u, bytes);  // the prefix counts bytes, not characters
    EXPECT_EQ(OLECHAR(0), copy[3]);
    SysFreeString(copy);

    // A counted copy keeps embedded zeros.
    const OLECHAR withZero[] = {'a', 0, 'b'};
    // The length has to be given here, since SysAllocString would stop at the zero after 'a' and
    // copy one character.
    BSTR counted = SysAllocStringLen(withZero, 3);
    ASSERT_NE(nullptr, counted);
    EXPECT_EQ(3u, SysStringLen(counted));
    EXPECT_EQ(OLECHAR('b'), counted[2]);
    EXPECT_EQ(OLECHAR(0), counted[3]);
    SysFreeString(counted);

    // Null is accepted throughout: copying it gives null, its length is 0, and freeing it does
    // nothing.
    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    SysFreeString(nullptr);
}

TEST(ErrorInfoTest, PostedObjectIsTakenOnceWithItsFields) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(S_OK, CreateErrorInfo(&create));
    OLECHAR source[] = {'h', 'o', 's', 't', 0};
    OLECHAR description[] = {'n', 'o', 0};
    EXPECT_EQ(S_OK, create->SetGUID(kSomeInterface));
    EXPECT_EQ(S_OK, create->SetSource(source));
    EXPECT_EQ(S_OK, create->SetDescription(description));
    EXPECT_EQ(S_OK, create->SetHelpContext(7));

    IErrorInfo* info = nullptr;
    ASSERT_EQ(S_OK, create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)));
    IUnknown* viaCreate = nullptr;
    IUnknown* viaInfo = nullptr;
    ASSERT_EQ(S_OK, create->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaCreate)));
    ASSERT_EQ(S_OK, info->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaInfo)));
    EXPECT_EQ(viaCreate, viaInfo);  // one identity through either interface
    viaCreate->Release();
    viaInfo->Release();
    // Starting from a non-null value proves that a refused QueryInterface clears the output
    // pointer.
    void* none = reinterpret_cast<void*>(uintptr_t(0xdeadbeef));
    EXPECT_EQ(E_NOINTERFACE, info->QueryInterface(kSomeInterface, &none));
    EXPECT_EQ(nullptr, none);
    // From here the reference in info alone keeps the object alive.
    create->Release();

    EXPECT_EQ(S_OK, SetErrorInfo(0, info));
    // The slot holds its own reference: releasing ours keeps the object.
    info->Release();

    IErrorInfo* taken = nullptr;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &taken));
    ASSERT_NE(nullptr, taken);
    GUID guid{};
    EXPECT_EQ(S_OK, taken->GetGUID(&guid));
    EXPECT_TRUE(guid == kSomeInterface);
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, taken->GetSource(&text));
    ASSERT_NE(nullptr, text);
    // The comparison covers ten bytes: four characters and the terminator, two bytes each.
    EXPECT_EQ(0, std::memcmp(source, text, sizeof source));
    // The getter handed over a string that the caller owns, so it is freed before the variable is
    // used again.
    SysFreeString(text);
    EXPECT_EQ(S_OK, taken->GetDescription(&text));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(2u, SysStringLen(text));
    SysFreeString(text);
    DWORD context = 0;
    EXPECT_EQ(S_OK, taken->GetHelpContext(&context));
    EXPECT_EQ(7u, context);
    // The last reference is ours: taking cleared the slot.
    EXPECT_EQ(0u, taken->Release());

    // An empty slot must answer S_FALSE and also overwrite this pointer with null.
    IErrorInfo* again = reinterpret_cast<IErrorInfo*>(uintptr_t(0xdeadbeef));
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, &again));
    EXPECT_EQ(nullptr, again);
}

TEST(ErrorInfoTest, PostingAnotherOrNullReleasesTheOldObject) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(S_OK, CreateErrorInfo(&create));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(S_OK, create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)));
    create->Release();
    EXPECT_EQ(S_OK, SetErrorInfo(0, info));
    // Posting null empties the slot and drops its reference, which the count of 0 below confirms.
    EXPECT_EQ(S_OK, SetErrorInfo(0, nullptr));
    // Only our reference is left.
    EXPECT_EQ(0u, info->Release());
    IErrorInfo* none = nullptr;
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, &none));
}

}  // namespace
