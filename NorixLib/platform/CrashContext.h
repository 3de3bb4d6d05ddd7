#pragma once
// Fatal exceptions of the process and their description. A crash arrives as
// a signal (or an uncaught C++ exception); it is mapped to the exception
// codes the reports have always used and described from a fixed record, so
// that describing never allocates and never faults.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"

namespace Norix {

/// Codes of the exception record.
namespace CrashCode {
inline constexpr uint32_t AccessViolation = 0xC0000005u;
inline constexpr uint32_t InPageError = 0xC0000006u;
inline constexpr uint32_t IllegalInstruction = 0xC000001Du;
inline constexpr uint32_t IntegerDivideByZero = 0xC0000094u;
inline constexpr uint32_t FloatingPoint = 0xC0000090u;
inline constexpr uint32_t StackOverflow = 0xC00000FDu;
inline constexpr uint32_t FatalAppExit = 0x40000015u;
inline constexpr uint32_t CppException = 0xE06D7363u;
inline constexpr uint32_t Breakpoint = 0x80000003u;
} // namespace CrashCode

/// The exception record: code, flags (bit 0: not continuable), address and
/// up to fifteen parameters. An uncaught C++ exception carries its dynamic
/// type name and message (already copied out of the exception object).
struct CrashRecord {
    uint32_t code = 0;
    uint32_t flags = 0;
    uint64_t address = 0;
    uint32_t parameterCount = 0;
    uint64_t parameters[15] = {};
    int signal = 0;
    char cppType[256] = {};
    char cppMessage[1024] = {};
    bool hasCppException = false;
};

/// The x86-64 registers at the exception.
struct CrashRegisters {
    uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip, eflags;
    uint16_t cs, fs, gs, ss;
};

class NORIX_API ICrashContext {
public:
    virtual ~ICrashContext() = default;
    virtual uint32_t getExceptionCode() const = 0;
    virtual uint64_t getExceptionAddress() const = 0;
    virtual uint32_t getThreadId() const = 0;
    virtual const CrashRegisters& getContextRecord() const = 0;
    virtual const CrashRecord& getExceptionRecord() const = 0;
    /// The uncaught exception, only while the terminate handler runs.
    virtual const std::exception* getCppException() const = 0;
    /// Calls the visitor with each return address, innermost first, while it returns true.
    virtual void walkStack(const Function<bool(uint64_t)>& visitor) const = 0;
    [[noreturn]] virtual void terminateWithExceptionCode() const = 0;
    virtual std::string describeException() const = 0;
    virtual std::string describeExceptionOrigin(int maxFrames) const = 0;
};

// Stack traces and address descriptions outside a crash, and the argument-list
// cut both use: common/Diagnostics.h.

namespace Detail {
class CrashText;
/// The exception description, allocation-free.
NORIX_API void describeCrashRecord(const CrashRecord& record, CrashText& out);
} // namespace Detail

} // namespace Norix
