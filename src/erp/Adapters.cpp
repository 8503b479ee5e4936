// Which adapter serves which ERP kind.
#include "erp/ErpAdapter.h"
#include "erp/UnitErpBoxin.h"
#include "erp/UnitErpBw8848.h"
#include "erp/UnitErpChainEnt.h"
#include "erp/UnitErpHonwer.h"
#include "erp/UnitErpHydee.h"
#include "erp/UnitErpNfky.h"
#include "erp/UnitErpSeaFly.h"
#include "erp/UnitErpShb.h"
#include "erp/UnitErpTeenySoft.h"
#include "erp/UnitErpTeenySoftBusiness.h"
#include "erp/UnitErpVictop.h"
#include "erp/UnitErpXtd.h"

namespace tavelo {

// Returns a shared adapter and the variant it receives; ordinals 0, 1 and above 14 fall to the
// default, a null adapter with variant 0.
AdapterChoice AdapterForOrdinal(int ordinal) {
  switch (ordinal) {
    case 2:
      return {&UnitErpXtd::Adapter(), 0};
    case 3:
      return {&UnitErpNfky::Adapter(), 0};
    case 4:
      return {&UnitErpHydee::Adapter(), 0};
    case 5:
      return {&UnitErpShb::Adapter(), 0};
    case 6:
      return {&UnitErpChainEnt::Adapter(), 0};
    case 7:
      return {&UnitErpTeenySoft::Adapter(), 0};
    case 8:
      return {&UnitErpBw8848::Adapter(), 0};
    case 9:
      return {&UnitErpVictop::Adapter(), 0};
    case 10:
      return {&UnitErpTeenySoftBusiness::Adapter(), 0};
    case 11:
      // Ordinal 11 serves the teenySoft adapter of ordinal 7, differing only in passing variant 1.
      return {&UnitErpTeenySoft::Adapter(), 1};
    case 12:
      return {&UnitErpSeaFly::Adapter(), 0};
    case 13:
      return {&UnitErpBoxin::Adapter(), 0};
    case 14:
      return {&UnitErpHonwer::Adapter(), 0};
    default:
      return {};
  }
}

}  // namespace tavelo
