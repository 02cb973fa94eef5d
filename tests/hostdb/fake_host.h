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
#define FAKE_METHOD(slot, name, parameters, arguments) MOCK_METHOD(HRESULT, name, parameters, FAKE_CALL);
#define FAKE_ANSWER_S_OK(slot, name, parameters, arguments) ON_CALL(*this, name).WillByDefault(Return(S_OK));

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
        using ::testing::Return;
        KRU_OBJECT_SLOTS(FAKE_ANSWER_S_OK, KRU_SLOT_NONE)
    }
    KRU_OBJECT_SLOTS(FAKE_METHOD, FAKE_SLOT)
};

class MockQuery : public HostFake<IkruQuery> {
public:
    MockQuery() {
        ownIid = IID_IkruQuery;
        ON_CALL(*this, AddI32Term).WillByDefault(::testing::Return(S_OK));
    }
    KRU_QUERY_SLOTS(FAKE_METHOD, FAKE_SLOT)
};

class MockEnum : public HostFake<IkruEnumID> {
public:
    MockEnum() { ON_CALL(*this, Next).WillByDefault(::testing::Return(S_FALSE)); }
    KRU_ENUMID_SLOTS(FAKE_METHOD, FAKE_SLOT)
};

class MockConfiguration : public HostFake<IkruConfiguration> {
public:
    MockConfiguration() {
        ownIid = IID_IkruConfiguration;
        using ::testing::Return;
        KRU_CONFIGURATION_SLOTS(FAKE_ANSWER_S_OK, KRU_SLOT_NONE)
    }
    KRU_CONFIGURATION_SLOTS(FAKE_METHOD, FAKE_SLOT)
};

#undef FAKE_SLOT
#undef FAKE_CALL
#undef FAKE_METHOD
#undef FAKE_ANSWER_S_OK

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
