#pragma once
// Transitional: UserMessages lives in base/user_messages.h and ShowDbxError in
// dbx/dbx_error.h. Remove this header once no file includes it.

#include "base/user_messages.h"
#include "dbx/dbx_error.h"
