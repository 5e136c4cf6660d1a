/*
 * Binds three scan codes to the operations they start, in one constant table that lives until the
 * program ends.
 */
#include "operations/function_keys.h"

#include "console/console.h"
#include "operations/new_record.h"
#include "operations/record_view.h"
#include "operations/sales_entry.h"

FunctionKeyTable StandardFunctionKeys() {
  static constexpr FunctionKey Table[] = {
      {Scan::F2, NewRecord},
      {Scan::F3, RecordView},
      {Scan::F4, SalesEntry},
  };
  return Table;
}
