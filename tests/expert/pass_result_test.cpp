// RunPass: what a pass raises, as the host's result code.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "expert/pass_result.h"
#include "hostdb/kru_exception.h"

namespace {

// Runs RunPass over a table of small passes that return or throw one thing, and compares its
// answer with the result code expected for that row.
TEST(RunPass, BareResultCodesPassAndEverythingElseIsEFail) {
    struct Row {
        const char* name;
        std::function<void()> pass;
        HRESULT expected;
    };
    constexpr HRESULT code = static_cast<HRESULT>(0x80070002);
    // A plain int is a bare result code only where HRESULT is int.
    const HRESULT forInt = std::is_same<int, HRESULT>::value ? HRESULT(-5) : E_FAIL;
    // A handler matches a thrown number by its exact type, without conversion: 0x80070002u has the
    // same bits as the bare failure code, yet it is unsigned and so ends as E_FAIL.
    const Row rows[] = {
        {"returns", [] {}, S_OK},
        {"bare failure code", [] { throw code; }, code},
        {"bare success code", [] { throw HRESULT(S_FALSE); }, S_FALSE},
        {"CkruException keeps its code to itself",
         [] { throw CkruException("IkruConfiguration::Commit", nullptr, IID_IUnknown, code); }, E_FAIL},
        {"bad_alloc", [] { throw std::bad_alloc(); }, E_FAIL},
        {"runtime_error", [] { throw std::runtime_error("x"); }, E_FAIL},
        {"int", [] { throw int(-5); }, forInt},
        {"unsigned of the same bits", [] { throw 0x80070002u; }, E_FAIL},
        {"long long", [] { throw -5LL; }, E_FAIL},
        {"text", [] { throw "text"; }, E_FAIL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.expected, RunPass(row.pass));
    }
}

// Checked while compiling: the operand of noexcept is not evaluated, so no pass runs here.
static_assert(noexcept(RunPass(std::declval<void (*)()>())), "nothing may leave a pass");

}  // namespace
