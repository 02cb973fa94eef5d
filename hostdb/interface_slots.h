// The host's slot layout, written once: for each interface the list of its
// slots from 3 on (0-2 are IUnknown's), in the host's slot order.
//
// Each list takes two macros: METHOD(slot, Name, (parameters), (arguments))
// for a method the module calls and RESERVED(slot) for a placeholder the
// module never calls (declared as ReservedN, answered by a host however it
// likes). interfaces.h declares the interfaces from them; the stand-in host,
// the test fakes and proxies implement the placeholders and name the methods
// from them, so that a new method is added here alone. KRU_SLOT_NONE stands
// for the kind of entry a user does not need.
#pragma once

#define KRU_SLOT_NONE(...)

// The lists are laid out one slot group a line, as the host numbers them.
// clang-format off
#define KRU_QUERY_SLOTS(METHOD, RESERVED) \
    METHOD(3, AddI32Term, (KruTag tag, LONG value), (tag, value))

// Next: S_FALSE once the enumeration is exhausted.
#define KRU_ENUMID_SLOTS(METHOD, RESERVED) \
    METHOD(3, Next, (ULONG count, GUID * ids, ULONG * fetched), (count, ids, fetched))

// GetReferenceArray: with capacity 0 and no array only *count is set;
// otherwise at most capacity entries are filled, each carrying a reference,
// and *count is the number filled.
#define KRU_OBJECT_SLOTS(METHOD, RESERVED)                                                                     \
    METHOD(3, GetID, (GUID * id), (id))                                                                        \
    RESERVED(4) RESERVED(5) RESERVED(6)                                                                        \
    METHOD(7, Commit, (IUnknown * *result), (result))                                                          \
    RESERVED(8) RESERVED(9)                                                                                    \
    METHOD(10, SetI32, (KruTag tag, LONG value), (tag, value))                                                 \
    METHOD(11, SetU32, (KruTag tag, ULONG value), (tag, value))                                                \
    RESERVED(12) RESERVED(13)                                                                                  \
    METHOD(14, SetString, (KruTag tag, LPCWSTR text), (tag, text))                                             \
    RESERVED(15) RESERVED(16) RESERVED(17) RESERVED(18) RESERVED(19) RESERVED(20) RESERVED(21) RESERVED(22)  \
    RESERVED(23) RESERVED(24) RESERVED(25) RESERVED(26) RESERVED(27) RESERVED(28)                            \
    METHOD(29, GetReference, (KruTag tag, IkruObject * *object), (tag, object))                                \
    RESERVED(30) RESERVED(31) RESERVED(32) RESERVED(33) RESERVED(34)                                           \
    METHOD(35, GetReferenceArray, (KruTag tag, ULONG capacity, IkruObject * *array, ULONG * count),           \
           (tag, capacity, array, count))                                                                      \
    METHOD(36, AddToReferenceArray, (KruTag tag, IkruObject * object), (tag, object))                          \
    METHOD(37, RemoveFromReferenceArray, (KruTag tag, IkruObject * object), (tag, object))

#define KRU_CONFIGURATION_SLOTS(METHOD, RESERVED)                                                             \
    RESERVED(3) RESERVED(4) RESERVED(5) RESERVED(6)                                                            \
    METHOD(7, CreateObjectQuery, (GUID typeId, LONG arg1, LONG arg2, IkruQuery * *query),                      \
           (typeId, arg1, arg2, query))                                                                        \
    RESERVED(8) RESERVED(9) RESERVED(10) RESERVED(11)                                                          \
    METHOD(12, Commit, (LONG flags, IUnknown * *result), (flags, result))                                      \
    RESERVED(13) RESERVED(14) RESERVED(15) RESERVED(16)                                                        \
    METHOD(17, CreateInstance, (GUID typeId, LONG arg, IkruObject * *object), (typeId, arg, object))          \
    RESERVED(18) RESERVED(19)                                                                                  \
    METHOD(20, RemoveObject, (GUID id, IUnknown * *result), (id, result))                                      \
    RESERVED(21)                                                                                               \
    METHOD(22, GetObject, (GUID id, IkruObject * *object), (id, object))                                       \
    RESERVED(23) RESERVED(24) RESERVED(25) RESERVED(26) RESERVED(27) RESERVED(28) RESERVED(29)               \
    METHOD(30, EnumObjects, (IkruQuery * query, IkruEnumID * *ids), (query, ids))

// The slot numbers of the named methods, e.g. KruSlot::Object::SetI32.
#define KRU_SLOT_NUMBER(slot, name, parameters, arguments) name = slot,
namespace KruSlot {
namespace Query { enum : unsigned { KRU_QUERY_SLOTS(KRU_SLOT_NUMBER, KRU_SLOT_NONE) }; }
namespace EnumID { enum : unsigned { KRU_ENUMID_SLOTS(KRU_SLOT_NUMBER, KRU_SLOT_NONE) }; }
namespace Object { enum : unsigned { KRU_OBJECT_SLOTS(KRU_SLOT_NUMBER, KRU_SLOT_NONE) }; }
namespace Configuration { enum : unsigned { KRU_CONFIGURATION_SLOTS(KRU_SLOT_NUMBER, KRU_SLOT_NONE) }; }
}  // namespace KruSlot
#undef KRU_SLOT_NUMBER
// clang-format on
