// A stand-in host database for the synchronisation tests, with the call
// record rendered for comparison and the reference count checked after every
// test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explorer/database/database.h"
#include "hostdb/kru_ptr.h"

namespace kru::test {

class HostFixture : public ::testing::Test {
protected:
    // Each test's holders are gone by now: whatever the module still holds
    // is a leak.
    void TearDown() override { EXPECT_EQ(db.outstandingReferences(), 0); }

    // The last call apart from those of the error capture.
    kru::host::Call LastCall() const {
        for (auto call = db.calls().rbegin(); call != db.calls().rend(); ++call) {
            if (!IsErrorCapture(*call)) return *call;
        }
        return {};
    }
    static bool IsErrorCapture(const kru::host::Call& call) {
        return call.method.find("::QueryInterface") != std::string::npos ||
               call.method.find("ISupportErrorInfo") != std::string::npos;
    }

    // The calls made so far as "Interface::Method#object", those of the
    // error capture left out.
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        for (const kru::host::Call& call : db.calls()) {
            if (IsErrorCapture(call)) continue;
            out.push_back(call.method + "#" + std::to_string(call.object));
        }
        return out;
    }
    // The same with the call's arguments, for the calls of one method.
    std::vector<std::string> CallsOf(const std::string& method) const {
        std::vector<std::string> out;
        for (const kru::host::Call& call : db.calls()) {
            if (call.method == method) out.push_back(std::to_string(call.object) + " " + call.arguments);
        }
        return out;
    }

    // A holder on object `number` as the module would get it, with the
    // call record cleared afterwards.
    KruPtr<IkruObject> Fetch(uint32_t number) {
        KruPtr<IkruObject> object;
        const auto view = db.object(number);
        EXPECT_TRUE(view.has_value());
        if (view) {
            EXPECT_EQ(db.configuration()->GetObject(view->id, object.put()), S_OK);
        }
        db.ClearCalls();
        return object;
    }

    KruPtr<IkruConfiguration> Configuration() { return KruPtr<IkruConfiguration>(db.configuration()); }

    bool Exists(uint32_t number) const { return db.object(number).has_value(); }

    std::vector<uint32_t> Array(uint32_t number, KruTag tag) const {
        const auto view = db.object(number);
        if (!view) return {};
        const auto found = view->references.find(tag);
        return found == view->references.end() ? std::vector<uint32_t>{} : found->second;
    }

    // An interface object of an earlier pass with `channels` linked channel
    // objects, all committed; returns the interface object's number and the
    // channels' numbers in `channelNumbers`.
    uint32_t AddEarlierInterface(unsigned channels, std::vector<uint32_t>* channelNumbers = nullptr) {
        const uint32_t parent = db.AddObject(InterfaceObjectType);
        db.SetI32(parent, 0x5AC0000E, 1);
        for (unsigned i = 0; i < channels; ++i) {
            const uint32_t child = db.AddObject(ChannelObjectType);
            db.SetU32(child, 0x58C00012, i);
            db.Link(parent, child);
            if (channelNumbers) channelNumbers->push_back(child);
        }
        db.CommitAll();
        return parent;
    }

    // The objects of one type, in creation order.
    std::vector<kru::host::ObjectView> OfType(REFGUID type) const {
        std::vector<kru::host::ObjectView> out;
        for (const kru::host::ObjectView& view : db.objects()) {
            if (view.type == type) out.push_back(view);
        }
        return out;
    }

    void Fault(const std::string& text) { db.AddFault(kru::host::ParseFault(text)); }

    kru::host::Database db;
};

}  // namespace kru::test
