// Fakes of the host's database interfaces for tests. Each counts the
// references handed to it; the test owns the first one and the fakes never
// delete themselves, so a release too many shows as a wrong count instead of
// a crash. Named methods are GoogleMock methods answering S_OK by default.
#pragma once

#include <gmock/gmock.h>

#include "hostdb/ids.h"

namespace fakes {

#define FAKE_SLOT(n) \
    HRESULT KRU_CALL Reserved##n() override { return E_NOTIMPL; }
#define FAKE_CALL (override, Calltype(KRU_CALL))

// Shared by every fake: the count starts at the test's own reference.
class RefCount {
public:
    ULONG Add() { return ++count_; }
    ULONG Drop() { return --count_; }
    ULONG count() const { return count_; }

private:
    ULONG count_ = 1;
};

// The ISupportErrorInfo side of a host object: offered only when
// supportsErrorInfo is set; InterfaceSupportsErrorInfo answers S_OK.
template <class Interface>
class HostFake : public Interface, public ISupportErrorInfo {
public:
    HostFake() { ON_CALL(*this, InterfaceSupportsErrorInfo).WillByDefault(::testing::Return(S_OK)); }

    HRESULT KRU_CALL QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (iid == IID_ISupportErrorInfo) {
            if (!supportsErrorInfo) return E_NOINTERFACE;
            *out = static_cast<ISupportErrorInfo*>(this);
        } else if (iid == IID_IUnknown || iid == ownIid) {
            *out = static_cast<Interface*>(this);
        } else {
            return E_NOINTERFACE;
        }
        refs.Add();
        return S_OK;
    }
    ULONG KRU_CALL AddRef() override { return refs.Add(); }
    ULONG KRU_CALL Release() override { return refs.Drop(); }
    MOCK_METHOD(HRESULT, InterfaceSupportsErrorInfo, (REFIID iid), FAKE_CALL);

    Interface* get() { return this; }

    RefCount refs;
    bool supportsErrorInfo = true;
    IID ownIid = {};
};

// A plain counted object: what the host hands back through the discarded
// out parameters, and entries of reference arrays when nothing else matters.
class CountedUnknown : public IUnknown {
public:
    HRESULT KRU_CALL QueryInterface(REFIID, void** out) override {
        if (out != nullptr) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG KRU_CALL AddRef() override { return refs.Add(); }
    ULONG KRU_CALL Release() override { return refs.Drop(); }
    RefCount refs;
};

class MockObject : public HostFake<IkruObject> {
public:
    MockObject() {
        ownIid = IID_IkruObject;
        using ::testing::_;
        using ::testing::Return;
        ON_CALL(*this, GetID).WillByDefault(Return(S_OK));
        ON_CALL(*this, Commit).WillByDefault(Return(S_OK));
        ON_CALL(*this, SetI32).WillByDefault(Return(S_OK));
        ON_CALL(*this, SetU32).WillByDefault(Return(S_OK));
        ON_CALL(*this, SetString).WillByDefault(Return(S_OK));
        ON_CALL(*this, GetReference).WillByDefault(Return(S_OK));
        ON_CALL(*this, GetReferenceArray).WillByDefault(Return(S_OK));
        ON_CALL(*this, AddToReferenceArray).WillByDefault(Return(S_OK));
        ON_CALL(*this, RemoveFromReferenceArray).WillByDefault(Return(S_OK));
    }
    MOCK_METHOD(HRESULT, GetID, (GUID * id), FAKE_CALL);
    FAKE_SLOT(4)
    FAKE_SLOT(5)
    FAKE_SLOT(6)
    MOCK_METHOD(HRESULT, Commit, (IUnknown * *result), FAKE_CALL);
    FAKE_SLOT(8)
    FAKE_SLOT(9)
    MOCK_METHOD(HRESULT, SetI32, (KruTag tag, LONG value), FAKE_CALL);
    MOCK_METHOD(HRESULT, SetU32, (KruTag tag, ULONG value), FAKE_CALL);
    FAKE_SLOT(12)
    FAKE_SLOT(13)
    MOCK_METHOD(HRESULT, SetString, (KruTag tag, LPCWSTR text), FAKE_CALL);
    FAKE_SLOT(15)
    FAKE_SLOT(16)
    FAKE_SLOT(17)
    FAKE_SLOT(18)
    FAKE_SLOT(19)
    FAKE_SLOT(20)
    FAKE_SLOT(21)
    FAKE_SLOT(22)
    FAKE_SLOT(23)
    FAKE_SLOT(24)
    FAKE_SLOT(25)
    FAKE_SLOT(26)
    FAKE_SLOT(27)
    FAKE_SLOT(28)
    MOCK_METHOD(HRESULT, GetReference, (KruTag tag, IkruObject** object), FAKE_CALL);
    FAKE_SLOT(30)
    FAKE_SLOT(31)
    FAKE_SLOT(32)
    FAKE_SLOT(33)
    FAKE_SLOT(34)
    MOCK_METHOD(HRESULT, GetReferenceArray, (KruTag tag, ULONG capacity, IkruObject** array, ULONG* count),
                FAKE_CALL);
    MOCK_METHOD(HRESULT, AddToReferenceArray, (KruTag tag, IkruObject* object), FAKE_CALL);
    MOCK_METHOD(HRESULT, RemoveFromReferenceArray, (KruTag tag, IkruObject* object), FAKE_CALL);
};

class MockQuery : public HostFake<IkruQuery> {
public:
    MockQuery() {
        ownIid = IID_IkruQuery;
        ON_CALL(*this, AddI32Term).WillByDefault(::testing::Return(S_OK));
    }
    MOCK_METHOD(HRESULT, AddI32Term, (KruTag tag, LONG value), FAKE_CALL);
};

class MockEnum : public HostFake<IkruEnumID> {
public:
    MockEnum() { ON_CALL(*this, Next).WillByDefault(::testing::Return(S_FALSE)); }
    MOCK_METHOD(HRESULT, Next, (ULONG count, GUID* ids, ULONG* fetched), FAKE_CALL);
};

class MockConfiguration : public HostFake<IkruConfiguration> {
public:
    MockConfiguration() {
        ownIid = IID_IkruConfiguration;
        using ::testing::Return;
        ON_CALL(*this, CreateObjectQuery).WillByDefault(Return(S_OK));
        ON_CALL(*this, Commit).WillByDefault(Return(S_OK));
        ON_CALL(*this, CreateInstance).WillByDefault(Return(S_OK));
        ON_CALL(*this, RemoveObject).WillByDefault(Return(S_OK));
        ON_CALL(*this, GetObject).WillByDefault(Return(S_OK));
        ON_CALL(*this, EnumObjects).WillByDefault(Return(S_OK));
    }
    FAKE_SLOT(3)
    FAKE_SLOT(4)
    FAKE_SLOT(5)
    FAKE_SLOT(6)
    MOCK_METHOD(HRESULT, CreateObjectQuery, (GUID typeId, LONG arg1, LONG arg2, IkruQuery** query), FAKE_CALL);
    FAKE_SLOT(8)
    FAKE_SLOT(9)
    FAKE_SLOT(10)
    FAKE_SLOT(11)
    MOCK_METHOD(HRESULT, Commit, (LONG flags, IUnknown** result), FAKE_CALL);
    FAKE_SLOT(13)
    FAKE_SLOT(14)
    FAKE_SLOT(15)
    FAKE_SLOT(16)
    MOCK_METHOD(HRESULT, CreateInstance, (GUID typeId, LONG arg, IkruObject** object), FAKE_CALL);
    FAKE_SLOT(18)
    FAKE_SLOT(19)
    MOCK_METHOD(HRESULT, RemoveObject, (GUID id, IUnknown** result), FAKE_CALL);
    FAKE_SLOT(21)
    MOCK_METHOD(HRESULT, GetObject, (GUID id, IkruObject** object), FAKE_CALL);
    FAKE_SLOT(23)
    FAKE_SLOT(24)
    FAKE_SLOT(25)
    FAKE_SLOT(26)
    FAKE_SLOT(27)
    FAKE_SLOT(28)
    FAKE_SLOT(29)
    MOCK_METHOD(HRESULT, EnumObjects, (IkruQuery * query, IkruEnumID** ids), FAKE_CALL);
};

#undef FAKE_SLOT
#undef FAKE_CALL

// Hands out one reference on `object` through an out parameter, as the host
// does, and answers `result`.
template <class I, class Out>
auto HandOut(I* object, HRESULT result = S_OK) {
    return [object, result](auto&&... args) -> HRESULT {
        Out** out = std::get<sizeof...(args) - 1>(std::forward_as_tuple(args...));
        object->AddRef();
        *out = object;
        return result;
    };
}

}  // namespace fakes
