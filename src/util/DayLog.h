// Day log files in home/Log: one file per kind and local day, GBK, CR LF.
// Writers never raise: a line that cannot be written is lost, the caller goes on.
// Any thread may write; entries never interleave within the process.
#pragma once

#include <string>

namespace tavelo {

void WriteErrorLog(const std::string& text);
void WriteSuccessLog(const std::string& text);
void WriteFailLog(const std::string& text);  // stamp line, then the text

}  // namespace tavelo
