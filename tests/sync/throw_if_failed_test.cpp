#include "sync/throw_if_failed.h"

#include <gtest/gtest.h>

TEST(ThrowIfFailed, ThrowsNegativeCodesBareAndReturnsTheRest) {
    for (HRESULT code : {S_OK, S_FALSE, static_cast<HRESULT>(0x7FFFFFFF)}) {
        SCOPED_TRACE(code);
        HRESULT returned = E_FAIL;
        EXPECT_NO_THROW(returned = ThrowIfFailed(code));
        EXPECT_EQ(returned, code);
    }
    for (HRESULT code : {E_FAIL, E_OUTOFMEMORY, static_cast<HRESULT>(0x80000000)}) {
        SCOPED_TRACE(code);
        try {
            ThrowIfFailed(code);
            ADD_FAILURE() << "no exception";
        } catch (HRESULT thrown) {
            EXPECT_EQ(thrown, code);
        }
    }
}
