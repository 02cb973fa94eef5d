// The inside of the stand-in host: the object store behind Database and the
// COM objects that the module calls. Not for use outside explorer/database/.
//
// Every COM object counts the references its clients hold (refs_) apart from
// the database's own hold, so that the database can tell what the module
// still owes. Objects in the database are owned by it; a removed object, a
// query and an enumerator die with their last client reference. When the
// database goes first, the objects still referenced are orphaned: every call
// on them then fails with E_UNEXPECTED, and the last Release frees them.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "explorer/database/database.h"

namespace kru::host {

struct GuidLess {
    bool operator()(REFGUID a, REFGUID b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

inline bool SameGuid(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The interface a call came through: its name, IID and the base of its help
// contexts (base + slot).
struct Face {
    const char* name;
    const IID* iid;
    uint32_t helpBase;
};
extern const Face kConfigurationFace;
extern const Face kObjectFace;
extern const Face kQueryFace;
extern const Face kEnumFace;

// What a call's work came to; a failure carries the description its error
// object gets.
struct Outcome {
    HRESULT hr = S_OK;
    std::string why;
};
inline Outcome Ok(HRESULT hr = S_OK) { return {hr, {}}; }
inline Outcome Fail(HRESULT hr, std::string why) { return {hr, std::move(why)}; }

// Posts the error object of a failed call (or clears the thread's error
// object when the host is told not to post).
void PostError(const Face& face, std::string_view method, unsigned slot, const std::string& why, bool post);

class ComObject {
public:
    explicit ComObject(Database::Impl* database) : database_(database) {}
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    Database::Impl* database() const { return database_; }
    ULONG clientReferences() const { return refs_; }
    // A reference the host hands to its client (out parameter or AddRef).
    void AddClientReference();
    ULONG ReleaseClientReference();
    // The database has gone; frees the object when no client holds it.
    void Orphan();

protected:
    // Whether the object may be freed once no client holds a reference.
    virtual bool Disposable() const = 0;

    Database::Impl* database_;
    ULONG refs_ = 0;
};

class HostObject;
class HostQuery;
class HostEnum;
class HostConfiguration;

struct Fault;

// What kind of call a host object answers: one of the database's methods, or
// one of COM's own (QueryInterface, InterfaceSupportsErrorInfo), which post
// no error object, since COM never reports those through one, and still do
// their work once the database has gone.
enum class CallKind { kDatabase, kCom };

class Database::Impl {
public:
    Impl();
    ~Impl();

    // Runs one call made through an interface: applies a fault that matches,
    // does the work, posts an error object on a failed database call and
    // records the call.
    template <class Args, class Work>
    HRESULT Run(const Face& face, std::string_view method, unsigned slot, uint32_t number, Args&& args, Work&& work,
                CallKind kind = CallKind::kDatabase) {
        std::optional<HRESULT> injected = TakeFault(method);
        Outcome outcome;
        if (injected && FAILED(*injected)) {
            outcome = Fail(*injected, "fault injected for this call");
        } else {
            outcome = work();
            if (injected && SUCCEEDED(outcome.hr)) outcome.hr = *injected;
        }
        if (FAILED(outcome.hr) && kind == CallKind::kDatabase)
            PostError(face, method, slot, outcome.why, options.postErrorInfo);
        if (options.recordCalls) calls.push_back(Call{std::string(method), number, args(), outcome.hr});
        return outcome.hr;
    }

    // The object store. Numbers start at 1; objects[number - 1] is null once
    // the object has been freed.
    HostObject* Find(uint32_t number) const;  // in the database, not removed
    HostObject* FindById(REFGUID id) const;
    // The host object behind an interface pointer, removed or not; null for
    // a pointer that is not one of this database's objects.
    HostObject* Resolve(const IkruObject* pointer) const;
    HostObject& Create(REFGUID type);
    // An object outside the database whose every call fails, for a host that
    // hands out something on failure.
    HostObject& CreateStray();
    void Forget(const HostObject& object);

    Outcome CheckKind(KruTag tag, KruTagKind kind) const;
    Outcome SetI32(HostObject& object, KruTag tag, int32_t value);
    Outcome SetU32(HostObject& object, KruTag tag, uint32_t value);
    Outcome SetText(HostObject& object, KruTag tag, std::u16string value);
    Outcome SetReference(HostObject& object, KruTag tag, HostObject& target);
    Outcome Append(HostObject& object, KruTag tag, HostObject& target);
    Outcome RemoveOne(HostObject& object, KruTag tag, HostObject& target);
    void Remove(HostObject& object);
    void CommitObject(HostObject& object);
    // Commits every object and writes the document when there is a path.
    Outcome CommitDatabase();

    ObjectView View(const HostObject& object) const;
    std::vector<GUID> Select(REFGUID type, const std::vector<std::pair<KruTag, int32_t>>& terms) const;

    // The document of the committed state, and loading one (throws
    // std::runtime_error with the reason).
    std::string Document() const;
    void Load(const std::string& text);

    std::optional<HRESULT> TakeFault(std::string_view method);

    std::string path;
    Options options;
    std::vector<Call> calls;
    long outstanding = 0;

    struct ActiveFault {
        Fault fault;
        unsigned seen = 0;
    };
    std::vector<ActiveFault> faults;

    HostConfiguration* configuration = nullptr;
    std::vector<HostObject*> objects;
    std::unordered_map<const IkruObject*, HostObject*> byPointer;
    std::map<GUID, uint32_t, GuidLess> byId;
    std::map<GUID, std::set<uint32_t>, GuidLess> byType;
    std::unordered_set<ComObject*> transients;  // live queries, enumerators and strays
    std::unordered_set<const IkruQuery*> queries;
    uint32_t nextNumber = 1;
    std::string writeFailure;  // of the last database commit, "" when it wrote
    // Object numbers stop here; the document's nextNumber may be one past.
    static constexpr uint32_t kMaxNumber = 1u << 24;

private:
    GUID NewId(uint32_t number) const;
    void DropReferencesTo(HostObject& target);
    void DropReferencesFrom(HostObject& source);
};

// Hands out a reference through an out parameter.
template <class I>
void HandOut(I** out, ComObject& object, I* face) {
    object.AddClientReference();
    *out = face;
}

// Fills an out parameter of a failed call when the host is told to hand
// something out anyway.
template <class I, class Make>
void HandOutAnyway(Database::Impl* database, I** out, Make&& make) {
    if (database && database->options.outOnFailure && out && !*out) make();
}

// Answers a call that comes in after the database has gone.
HRESULT ClosedDatabaseCall(const Face& face, std::string_view method, unsigned slot);

// One call through an interface of `self`: Database::Impl::Run, or the
// closed-database answer once the database has gone (COM's own calls still
// do their work then, as COM requires of QueryInterface).
template <class Args, class Work>
HRESULT Dispatch(ComObject& self, const Face& face, std::string_view method, unsigned slot, uint32_t number,
                 Args&& args, Work&& work, CallKind kind = CallKind::kDatabase) {
    Database::Impl* database = self.database();
    if (!database) return kind == CallKind::kCom ? work().hr : ClosedDatabaseCall(face, method, slot);
    return database->Run(face, method, slot, number, args, work, kind);
}

// QueryInterface of a host object: IUnknown and the object's own IID give
// `primary`, IID_ISupportErrorInfo its support face (unless the host is told
// to lack it). The output is nulled first; what is returned carries a
// reference.
HRESULT AnswerQueryInterface(ComObject& self, IUnknown* primary, ISupportErrorInfo* support, const Face& face,
                             uint32_t number, REFIID riid, void** out);
// InterfaceSupportsErrorInfo: the host's answer for the object's own IID,
// S_FALSE for any other.
HRESULT AnswerSupportsErrorInfo(ComObject& self, const Face& face, uint32_t number, REFIID riid);
// A placeholder slot: E_NOTIMPL, recorded and with an error object.
HRESULT ReservedSlot(ComObject& self, const Face& face, uint32_t number, unsigned slot);

// The IUnknown and ISupportErrorInfo side that every host COM object shares.
template <class Interface>
class HostComObject : public Interface, public ISupportErrorInfo, public ComObject {
public:
    HostComObject(Database::Impl* database, const Face& face) : ComObject(database), face_(face) {}

    HRESULT KRU_CALL QueryInterface(REFIID riid, void** out) override {
        return AnswerQueryInterface(*this, face(), this, face_, RecordNumber(), riid, out);
    }
    ULONG KRU_CALL AddRef() override {
        AddClientReference();
        return refs_;
    }
    ULONG KRU_CALL Release() override { return ReleaseClientReference(); }
    HRESULT KRU_CALL InterfaceSupportsErrorInfo(REFIID riid) override {
        return AnswerSupportsErrorInfo(*this, face_, RecordNumber(), riid);
    }

    Interface* face() { return this; }

protected:
    // The object number the call record shows for calls on this object.
    virtual uint32_t RecordNumber() const { return 0; }

private:
    const Face& face_;
};

// Argument texts of the call record.
std::string TagArgument(KruTag tag);

}  // namespace kru::host
