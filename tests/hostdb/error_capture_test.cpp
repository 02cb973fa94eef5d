// CkruException: what it carries and how it reads the host's error object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "hostdb/kru_exception.h"
#include "tests/hostdb/wide_text.h"
#include "tests/hostdb/bstr_log.h"
#include "tests/hostdb/error_info.h"

using ::testing::_;
using ::testing::InSequence;
using ::testing::Return;
using kru::test::W;

namespace {

const GUID kErrorGuid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
const HRESULT kCapturedFailure = static_cast<HRESULT>(0x80040201);

// In order: description, interface id, help context, help file and source.
kru::test::ErrorTexts Texts() {
    return {W(u"no such tag"), kErrorGuid, 42, W(u"C:\\help\\db.hlp"), W(u"Consolux.Database")};
}

class ErrorCapture : public ::testing::Test {
protected:
    void SetUp() override {
        kru::test::TakePostedError();
        kru::test::bstr_log::Clear();
    }
    void TearDown() override {
        EXPECT_FALSE(kru::test::TakePostedError()) << "the error object was left on the thread";
        EXPECT_EQ(1u, object.refs.count());
        EXPECT_EQ(1u, info.refs.count());
        for (BSTR text : info.handedOut) {
            if (kru::test::bstr_log::Tracked()) {
                EXPECT_TRUE(kru::test::bstr_log::Freed(text)) << "a text of the error object was not freed";
            }
        }
    }
    CkruException Capture() {
        return CkruException("IkruObject::SetString", object.get(), IID_IkruObject, kCapturedFailure);
    }

    ::testing::NiceMock<kru::test::MockObject> object;
    ::testing::NiceMock<kru::test::MockErrorInfo> info{Texts()};
};

TEST_F(ErrorCapture, CopiesEveryFieldOfARealErrorObject) {
    kru::test::PostError(Texts());
    const CkruException error = Capture();
    EXPECT_STREQ("IkruObject::SetString", error.what());
    EXPECT_EQ(kCapturedFailure, error.hr);
    EXPECT_EQ(W(u"no such tag"), error.description);
    EXPECT_EQ(kErrorGuid, error.interfaceId);
    EXPECT_EQ(42u, error.helpContext);
    EXPECT_EQ(W(u"C:\\help\\db.hlp"), error.helpFile);
    EXPECT_EQ(W(u"Consolux.Database"), error.source);

    // Full copies, as the runtime makes while throwing.
    const CkruException copy = error;
    EXPECT_STREQ(error.what(), copy.what());
    EXPECT_EQ(error.description, copy.description);
    EXPECT_EQ(error.source, copy.source);
}

TEST_F(ErrorCapture, ReadsInOrderAndAsksForTheFailingInterfacesId) {
    // The thread holds a reference of its own on the mock from here; the count of 1 in the
    // teardown shows that the capture gave it back.
    SetErrorInfo(0, &info);
    {
        // Puts the expectations of both mocks in this block into one sequence. It ends with the
        // block, before the capture runs.
        InSequence order;
        EXPECT_CALL(object, InterfaceSupportsErrorInfo(IID_IkruObject)).WillOnce(Return(S_OK));
        EXPECT_CALL(info, GetDescription(_));
        EXPECT_CALL(info, GetGUID(_));
        EXPECT_CALL(info, GetHelpContext(_));
        EXPECT_CALL(info, GetHelpFile(_));
        EXPECT_CALL(info, GetSource(_));
    }
    const CkruException error = Capture();
    EXPECT_EQ(W(u"no such tag"), error.description);
    EXPECT_EQ(W(u"Consolux.Database"), error.source);
    // Description, help file and source are the three texts; the id and the help context are not
    // BSTRs.
    EXPECT_EQ(3u, info.handedOut.size());
}

// A read that fails ends the reading: nothing after it is asked, no text is
// kept, and what was read before stays where it was read into.
TEST_F(ErrorCapture, AFailedReadEndsTheReadingAndKeepsNoText) {
    enum Step { kDescription, kGuid, kContext, kHelpFile, kSource };
    for (Step failing : {kDescription, kGuid, kContext, kHelpFile, kSource}) {
        SCOPED_TRACE(testing::Message() << "failing read " << failing);
        ::testing::NiceMock<kru::test::MockErrorInfo> reads(Texts());
        const HRESULT readFailure = E_OUTOFMEMORY;
        auto failText = [&](BSTR* out) { return reads.HandText(W(u"partial"), out, readFailure); };
        switch (failing) {
        case kDescription: EXPECT_CALL(reads, GetDescription(_)).WillOnce(failText); break;
        case kGuid: EXPECT_CALL(reads, GetGUID(_)).WillOnce(Return(readFailure)); break;
        case kContext: EXPECT_CALL(reads, GetHelpContext(_)).WillOnce(Return(readFailure)); break;
        case kHelpFile: EXPECT_CALL(reads, GetHelpFile(_)).WillOnce(failText); break;
        case kSource: EXPECT_CALL(reads, GetSource(_)).WillOnce(failText); break;
        }
        if (failing < kGuid) EXPECT_CALL(reads, GetGUID(_)).Times(0);
        if (failing < kContext) EXPECT_CALL(reads, GetHelpContext(_)).Times(0);
        if (failing < kHelpFile) EXPECT_CALL(reads, GetHelpFile(_)).Times(0);
        if (failing < kSource) EXPECT_CALL(reads, GetSource(_)).Times(0);
        SetErrorInfo(0, &reads);

        const CkruException error = Capture();
        EXPECT_EQ(kCapturedFailure, error.hr);
        EXPECT_TRUE(error.description.empty());
        EXPECT_TRUE(error.helpFile.empty());
        EXPECT_TRUE(error.source.empty());
        if (failing > kGuid) {
            EXPECT_EQ(kErrorGuid, error.interfaceId);
        }
        if (failing > kContext) {
            EXPECT_EQ(42u, error.helpContext);
        }
        EXPECT_EQ(1u, reads.refs.count());
        for (BSTR text : reads.handedOut) {
            if (kru::test::bstr_log::Tracked()) {
                EXPECT_TRUE(kru::test::bstr_log::Freed(text));
            }
        }
    }
}

// A null BSTR stands for an empty string. It is not a failed read, so the reading goes on, as the
// id and the help context show.
TEST_F(ErrorCapture, NullTextsCountAsEmpty) {
    auto nullText = [](BSTR* out) {
        *out = nullptr;
        return S_OK;
    };
    EXPECT_CALL(info, GetDescription(_)).WillOnce(nullText);
    EXPECT_CALL(info, GetHelpFile(_)).WillOnce(nullText);
    EXPECT_CALL(info, GetSource(_)).WillOnce(nullText);
    SetErrorInfo(0, &info);
    const CkruException error = Capture();
    EXPECT_TRUE(error.description.empty());
    EXPECT_EQ(kErrorGuid, error.interfaceId);
    EXPECT_EQ(42u, error.helpContext);
}

// Each row ends the capture before the error object is read; a posted object
// stays on the thread unless GetErrorInfo was reached.
TEST_F(ErrorCapture, EndsWithEmptyTextsWhenErrorInformationIsNotOffered) {
    struct Row {
        const char* name;
        bool supportsErrorInfo;
        HRESULT interfaceSupports;
        bool posted;
    };
    const Row rows[] = {
        {"no ISupportErrorInfo", false, S_OK, true},
        {"InterfaceSupportsErrorInfo S_FALSE", true, S_FALSE, true},
        {"InterfaceSupportsErrorInfo fails", true, E_NOTIMPL, true},
        {"no error object posted", true, S_OK, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        object.supportsErrorInfo = row.supportsErrorInfo;
        if (row.supportsErrorInfo) {
            EXPECT_CALL(object, InterfaceSupportsErrorInfo(IID_IkruObject)).WillOnce(Return(row.interfaceSupports));
        } else {
            EXPECT_CALL(object, InterfaceSupportsErrorInfo(_)).Times(0);
        }
        if (row.posted) kru::test::PostError(Texts());
        const CkruException error = Capture();
        EXPECT_STREQ("IkruObject::SetString", error.what());
        EXPECT_EQ(kCapturedFailure, error.hr);
        EXPECT_TRUE(error.description.empty());
        EXPECT_TRUE(error.helpFile.empty());
        EXPECT_TRUE(error.source.empty());
        EXPECT_EQ(row.posted, kru::test::TakePostedError()) << "the posted object must stay untaken";
        ::testing::Mock::VerifyAndClearExpectations(&object);
        EXPECT_EQ(1u, object.refs.count());
    }
}

TEST_F(ErrorCapture, WithoutAnInterfaceOnlyTheMethodAndCodeAreKept) {
    kru::test::PostError(Texts());
    const CkruException error("IkruQuery::AddI32Term", nullptr, IID_IkruQuery, E_POINTER);
    EXPECT_STREQ("IkruQuery::AddI32Term", error.what());
    EXPECT_EQ(E_POINTER, error.hr);
    EXPECT_TRUE(error.description.empty());
    // Shows that the object was left alone, and removes it so that the teardown finds the thread
    // empty.
    EXPECT_TRUE(kru::test::TakePostedError());
}

TEST_F(ErrorCapture, CaughtAsRuntimeErrorAndException) {
    try {
        // Caught through a reference to the base class, so what() must work without knowing
        // CkruException.
        throw Capture();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ("IkruObject::SetString", error.what());
    }
    EXPECT_THROW(throw Capture(), std::exception);
}

TEST(ThrowOnFailure, SuccessCodesReturnAndFailuresThrowTheCode) {
    ::testing::NiceMock<kru::test::MockObject> object;
    // Success is any value without the top bit, not just S_OK: 0x00040000 is positive and must
    // return.
    for (HRESULT success : {S_OK, S_FALSE, static_cast<HRESULT>(0x00040000)}) {
        SCOPED_TRACE(success);
        EXPECT_NO_THROW(ThrowOnFailure(success, "IkruObject::Commit", object.get(), IID_IkruObject));
    }
    // 0x80000000 has nothing but the top bit set, the barest value that still counts as a failure.
    for (HRESULT failure : {E_FAIL, E_INVALIDARG, static_cast<HRESULT>(0x80000000)}) {
        SCOPED_TRACE(failure);
        try {
            ThrowOnFailure(failure, "IkruObject::Commit", object.get(), IID_IkruObject);
            ADD_FAILURE() << "no exception";
        } catch (const CkruException& error) {
            EXPECT_EQ(failure, error.hr);
            EXPECT_STREQ("IkruObject::Commit", error.what());
        }
    }
    EXPECT_EQ(1u, object.refs.count());
}

}  // namespace
