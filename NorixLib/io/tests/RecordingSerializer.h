/*
 * Turns serializer calls into short text tokens and plays such tokens back in order. The two
 * classes must build the same prefixes, since replay compares each call's expected text with the
 * next token. A mismatch is reported as a non-fatal test failure, so the replay goes on and may
 * report more than one.
 */
#pragma once
// Test helper: a serializer that records every call as a token, and a
// deserializer that replays such tokens, so tests can check the exact call
// sequence of a defineSerialization.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "NorixLib/io/Serialization.h"
#include "NorixLib/testing/CNumbers.h"

namespace NorixTest {

using Tokens = std::vector<std::string>;

// A null name becomes "-", because a std::string must not be built from a null pointer.
inline std::string nameOf(const char* name) { return name == nullptr ? "-" : std::string(name); }

class RecordingSerializer : public Norix::ISerializer {
public:
    Tokens tokens;

    void enterGroup(const char* name) override { tokens.push_back("enter " + nameOf(name)); }
    // Recorded as a group: the tokens keep no block marks.
    void enterBlock(const char* name) override { enterGroup(name); }
    void enterList(const char* name, int64_t count) override {
        // The count goes last, so a list "items" of 3 gives "list items 3" and replay can cut the
        // number off after the prefix.
        tokens.push_back("list " + nameOf(name) + " " + std::to_string(count));
    }
    void exitGroup(const char* name, GroupType type) override {
        tokens.push_back("exit " + nameOf(name) + " " + std::to_string(int(type)));
    }
    void serializeBool(bool value) override { tokens.push_back(std::string("bool ") + (value ? "1" : "0")); }
    void serializeInt(int64_t value, int32_t width) override {
        // The width is part of the token: 5 at width 32 gives "int32 5", and replaying it at
        // another width fails the prefix check.
        tokens.push_back("int" + std::to_string(width) + " " + std::to_string(value));
    }
    void serializeUInt(uint64_t value, int32_t width) override {
        tokens.push_back("uint" + std::to_string(width) + " " + std::to_string(value));
    }
    void serializeFloat(double value, int32_t width) override {
        tokens.push_back("float" + std::to_string(width) + " " + fixedText(value));
    }
    void serializeString(const char16_t* text, int64_t length) override {
        // A negative length means the text ends at its null terminator.
        const Norix::String s = length < 0 ? Norix::String(text) : Norix::String(text, int(length));
        tokens.push_back("str " + s.toStdString());
    }
};

class ReplayingDeserializer : public Norix::IDeserializer {
public:
    explicit ReplayingDeserializer(Tokens input) : m_tokens(std::move(input)) {}
    // Lets a test check that no recorded token was left unread.
    bool finished() const { return m_next == m_tokens.size(); }

    void enterGroup(const char* name) override { expect("enter " + nameOf(name)); }
    void enterBlock(const char* name) override { enterGroup(name); }
    int64_t enterList(const char* name) override {
        const std::string token = take();
        const std::string prefix = "list " + nameOf(name) + " ";
        EXPECT_EQ(token.substr(0, prefix.size()), prefix);
        return std::stoi(token.substr(prefix.size()));
    }
    bool isEndOfGroup(const char*) override { return finished(); }
    void exitGroup(const char* name, GroupType type) override {
        expect("exit " + nameOf(name) + " " + std::to_string(int(type)));
    }
    bool deserializeBool() override { return value("bool ") == "1"; }
    int64_t deserializeInt(int32_t width) override { return std::stoll(value("int" + std::to_string(width) + " ")); }
    uint64_t deserializeUInt(int32_t width) override {
        return std::stoull(value("uint" + std::to_string(width) + " "));
    }
    double deserializeFloat(int32_t width) override { return parseDouble(value("float" + std::to_string(width) + " ")); }
    void deserializeString(Norix::String& text) override {
        const std::string s = value("str ");
        text = Norix::String::fromUtf8(s.data(), int(s.size()), '?');
    }

private:
    std::string take() {
        // Running out is reported as a failure and yields an empty token, which keeps the index
        // within the vector.
        if (m_next >= m_tokens.size()) {
            ADD_FAILURE() << "read past the recorded tokens";
            return {};
        }
        return m_tokens[m_next++];
    }
    void expect(const std::string& wanted) { EXPECT_EQ(take(), wanted); }
    std::string value(const std::string& prefix) {
        const std::string token = take();
        EXPECT_EQ(token.substr(0, prefix.size()), prefix);
        // The length check matters after a mismatch: substr throws when its start lies beyond the
        // end of a shorter token.
        return token.size() >= prefix.size() ? token.substr(prefix.size()) : std::string();
    }

    Tokens m_tokens;
    size_t m_next = 0;
};

/// A filter that declines every value.
inline bool declineAll(const Norix::Detail::SerializationContextList*, Norix::TypeIndex, const char*, void*) {
    return false;
}

} // namespace NorixTest
