#pragma once

#include "vantorel_testing/vault_db.hpp"

namespace vantorel_core::testing {

using vantorel_testing::rows_of;
using vantorel_testing::VaultDbTest;

}  // namespace vantorel_core::testing
