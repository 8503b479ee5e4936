// Every statement the program runs against the ERP database is built here
// or by the ERP adapters this layer dispatches to.
#pragma once

#include "store/ConfigSql.h"
#include "store/Connection.h"
#include "store/Dispatch.h"
#include "store/LogStoreCatalogue.h"
#include "store/LogStoreDocuments.h"
#include "store/LogStorePages.h"
#include "store/LogStoreRetention.h"
#include "store/PushLockSql.h"
#include "store/Schema.h"
