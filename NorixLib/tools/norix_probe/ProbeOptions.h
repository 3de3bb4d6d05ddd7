#pragma once
// The options of one verb: "--name value", "--name=value" or a flag
// "--name", anywhere among the verb's arguments; "--" ends them. A word
// that begins with "--" and names none of the verb's options is an error;
// every other word (also "-5") is an argument. Errors go to standard error
// in the wording of all our programs and the verb exits with 2:
//   unknown option '--x'
//   option '--level' needs a value
//   option '--level': malformed number 'x' (expected an integer 0-9)

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace NorixProbe {

class VerbOptions {
public:
    struct Accepted {
        const char* name;  ///< without the dashes
        bool takesValue;
    };

    VerbOptions(std::span<char* const> args, std::initializer_list<Accepted> accepted);

    /// False after an error was reported (the verb returns 2).
    bool ok() const { return ok_; }
    bool has(const char* name) const;
    /// The last value of the option, or null.
    const char* value(const char* name) const;
    /// Every value of the option, in order.
    std::vector<const char*> values(const char* name) const;
    /// The verb's arguments, in order.
    const std::vector<const char*>& arguments() const { return arguments_; }

    /// The option's value as a whole number in [low, high] into `out`;
    /// true when the option is absent (out kept) or well formed, false
    /// after reporting it.
    bool number(const char* name, int64_t low, int64_t high, int64_t& out);

private:
    struct Given {
        std::string name;
        const char* value;
    };
    std::vector<Given> given_;
    std::vector<const char*> arguments_;
    bool ok_ = true;
};

} // namespace NorixProbe
