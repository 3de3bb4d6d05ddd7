/*
 * Writes a crash record as text: one line with code and address, then at most one kind of detail,
 * chosen by the code. Records that match no special form fall through to a plain list of their
 * parameters, if they have any.
 */
#include "NorixLib/platform/CrashContext.h"
#include "NorixLib/platform/CrashText.h"

namespace Norix::Detail {

void describeCrashRecord(const CrashRecord& record, CrashText& out) {
    out.add("An exception ").addHex(record.code).add(" occurred at ").addPointer(record.address).add(".");
    if ((record.code == CrashCode::AccessViolation || record.code == CrashCode::StackOverflow) &&
        record.parameterCount == 2) {
        out.add(record.code == CrashCode::AccessViolation ? "\nAccess violation while trying to "
                                                          : "\nStack overflow while trying to ");
        // The first parameter is the kind of access and the second the address, so {1, 0x10} reads
        // as a write to 0x10.
        switch (record.parameters[0]) {
        case 0: out.add("read from "); break;
        case 1: out.add("write to "); break;
        case 8: out.add("execute at "); break;
        default: out.add("access "); break;
        }
        out.addPointer(record.parameters[1]).add(".");
        return;
    }
    if (record.code == CrashCode::FatalAppExit) {
        out.add(record.parameterCount == 1 && record.parameters[0] == 1
                    ? "\nThe C++ runtime has requested unconditional termination."
                    : "\nThe application has requested unconditional termination.");
        return;
    }
    if (record.code == CrashCode::CppException && record.hasCppException) {
        out.add("\nUnhandled C++ exception of type ").add(record.cppType).add(" with message ");
        out.addQuoted(record.cppMessage).add(".");
        return;
    }
    if (record.parameterCount > 0) {
        out.add("\nException parameters:");
        // The bound of 15 is the size of the array, so a larger parameterCount does not read past
        // it.
        for (uint32_t i = 0; i < record.parameterCount && i < 15; ++i) {
            out.add("\n    ").addPointer(record.parameters[i]);
        }
    }
}

} // namespace Norix::Detail
