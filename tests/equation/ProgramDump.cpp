#include "ProgramDump.h"

namespace tarvik::test {

std::string DumpProgram(const TCustomEqu& equ, int from) {
  std::string out;
  const TUPNList& p = equ.Program();
  for (int i = from; i < p.Count(); ++i) {
    const TUPNEntry& e = p[i];
    std::string word;
    switch (e.kind) {
      case kUpnFunction:
        word = e.arg < kFunctionCount
                   ? std::string(FunctionTable[e.arg].name)
                   : "call:" + equ.UserFunctions().Name(e.arg - kFirstUserFunction);
        break;
      case kUpnOperator:
        word = std::string(OperatorTable[e.arg].rule_key);
        break;
      case kUpnSymbol:
        word = equ.SymbolName(e.arg);
        break;
      case kUpnNumber:
        word = equ.Numbers().Text(e.arg);
        break;
      case kUpnConstNumber:
        word = "#" + equ.Numbers().Text(e.arg);
        break;
      case kUpnAssign:
        word = ":=" + equ.SymbolName(e.arg);
        break;
      case kUpnEnd:
        word = "END";
        break;
      case kUpnConst:
        word = "CONST";
        break;
      case kUpnParam:
        word = "P" + std::to_string(e.arg);
        break;
      case kUpnEndStatement:
        word = ";";
        break;
      case kUpnFuncStart:
        word = "FUNC" + std::to_string(e.arg);
        break;
      case kUpnDistribution:
        word = "DIST" + std::to_string(e.arg);
        break;
      default:
        word = "?";
        break;
    }
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace tarvik::test
