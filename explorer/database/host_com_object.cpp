/*
 * Holds what the host's COM classes share: reference counting tied to the database, error
 * information for the calling thread, and the answers to QueryInterface, the error-info question
 * and placeholder slots. References are counted per object and also in the database, and an object
 * is freed only when its own count is zero. The shared answers give Dispatch a description of the
 * call and a body, which states a failure as an Outcome with its reason.
 */
#include <string>

#include "explorer/database/database_impl.h"
#include "explorer/database/text_format.h"

namespace kru::host {

// An error's help context is this last number plus the slot, so slot 5 of IkruObject gives 2005
// and the ranges stay apart below 1000 slots.
const Face kConfigurationFace{"IkruConfiguration", &IID_IkruConfiguration, 1000};
const Face kObjectFace{"IkruObject", &IID_IkruObject, 2000};
const Face kQueryFace{"IkruQuery", &IID_IkruQuery, 3000};
const Face kEnumFace{"IkruEnumID", &IID_IkruEnumID, 4000};

void ComObject::AddClientReference() {
    ++refs_;
    if (database_) ++database_->outstanding;
}

ULONG ComObject::ReleaseClientReference() {
    if (database_) --database_->outstanding;
    // A Release too many shows in the count above; the object stays, since
    // freeing it would turn the client's fault into a crash of the host.
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    // Disposable lets a class stay alive at zero. The count is returned from a local because the
    // members are gone after the delete.
    if (left == 0 && Disposable()) delete this;
    return left;
}

// The link is cleared before the delete so that destructors that test database_ do not call back
// into the database. An object a client still holds is left in place.
void ComObject::Orphan() {
    database_ = nullptr;
    if (refs_ == 0) delete this;
}

void PostError(const Face& face, std::string_view method, unsigned slot, const std::string& why, bool post) {
    if (!post) {
        // Clears the thread's error object so that a caller does not read one left from an earlier
        // call.
        SetErrorInfo(0, nullptr);
        return;
    }
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)) || create == nullptr) return;
    const std::u16string description = Utf8ToUtf16(std::string(method) + ": " + why).value_or(u"the call failed");
    create->SetGUID(*face.iid);
    create->SetSource(AsOleText(u"Consolux"));
    create->SetDescription(AsOleText(description));
    create->SetHelpFile(AsOleText(u"consolux.hlp"));
    create->SetHelpContext(face.helpBase + slot);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info != nullptr) {
        // SetErrorInfo takes its own reference, so both pointers held here are released
        // afterwards.
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

// Posts without asking any option, since no database is left to ask.
HRESULT ClosedDatabaseCall(const Face& face, std::string_view method, unsigned slot) {
    PostError(face, method, slot, "the configuration database has been closed", /*post=*/true);
    return E_UNEXPECTED;
}

namespace {

std::string IidArgument(REFIID riid) { return "iid=" + FormatGuid(riid); }

std::string MethodName(const Face& face, const char* method) { return std::string(face.name) + "::" + method; }

}  // namespace

HRESULT AnswerQueryInterface(ComObject& self, IUnknown* primary, ISupportErrorInfo* support, const Face& face,
                             uint32_t number, REFIID riid, void** out) {
    if (out) *out = nullptr;
    const std::string method = MethodName(face, "QueryInterface");
    return Dispatch(
        self, face, method, 0, number, [&] { return IidArgument(riid); },
        [&] {
            if (out == nullptr) return Fail(E_POINTER, "no out pointer");
            // COM identity requires one IUnknown pointer per object, so both requests get primary.
            if (SameGuid(riid, IID_IUnknown) || SameGuid(riid, *face.iid)) {
                HandOut(out, self, static_cast<void*>(primary));
                return Ok();
            }
            const Database::Impl* database = self.database();
            if (SameGuid(riid, IID_ISupportErrorInfo) && (database == nullptr || database->options.supportErrorInfo)) {
                HandOut(out, self, static_cast<void*>(support));
                return Ok();
            }
            return Fail(E_NOINTERFACE, "no interface " + FormatGuid(riid));
        },
        CallKind::kCom);
}

HRESULT AnswerSupportsErrorInfo(ComObject& self, const Face& face, uint32_t number, REFIID riid) {
    return Dispatch(
        self, face, "ISupportErrorInfo::InterfaceSupportsErrorInfo", 3, number, [&] { return IidArgument(riid); },
        [&] {
            // Other interfaces get S_FALSE; the face's own gets the configured answer, or S_OK
            // once the database is gone.
            if (!SameGuid(riid, *face.iid)) return Ok(S_FALSE);
            const Database::Impl* database = self.database();
            return Ok(database ? database->options.supportsErrorInfoAnswer : S_OK);
        },
        CallKind::kCom);
}

HRESULT ReservedSlot(ComObject& self, const Face& face, uint32_t number, unsigned slot) {
    const std::string method = MethodName(face, ("Reserved" + std::to_string(slot)).c_str());
    return Dispatch(
        self, face, method, slot, number, [] { return std::string(); },
        [&] { return Fail(E_NOTIMPL, "slot " + std::to_string(slot) + " is not implemented by this host"); });
}

std::string TagArgument(KruTag tag) { return "tag=" + FormatHex(tag); }

}  // namespace kru::host
