// Pieces of the expected SQL Server texts that every adapter's tests share,
// written out from the documented fragments.
#pragma once

#include <string>

namespace tavelo {
namespace {

const std::string nl = "\r\n";

// The optional date of a column.
inline std::string OptDate(const std::string& col) {
  return "(case when " + col + " is null then '' else convert(varchar(19), " + col + ", 120) end)";
}

// The block that adds the two mark columns to one table.
inline std::string PrepareBlock(const std::string& t) {
  return "if (exists(select 1 from sysObjects where name = '" + t + "' and xtype='U'))" + nl + "begin" + nl +
         "if (not exists(select 1 from sysColumns where id = Object_id('" + t + "') and name = 'taveloFlag'))" + nl +
         "begin" + nl + "alter table [" + t + "] add [taveloFlag] [int] NULL" + nl + "end;" + nl +
         "if (not exists(select 1 from sysColumns where id = Object_id('" + t + "') and name = 'taveloTime'))" + nl +
         "begin" + nl + "alter table [" + t + "] add [taveloTime] [datetime] NULL" + nl + "end;" + nl + "end;" + nl;
}

}  // namespace
}  // namespace tavelo
