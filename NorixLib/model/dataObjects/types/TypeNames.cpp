/*
 * Parses a type name into a tree of nodes, edits the node names in a fixed series of passes and
 * prints the tree back to text. Every entry point that reads text goes through parseWhole, and
 * runPipeline holds the order of the passes, each of which relies on the spelling left by the one
 * before. The passes work on Node, which holds standard strings; the public TypeNameNode is
 * converted only where a tree is handed out or taken in. The canonical form also asks TypeDatabase
 * for registered names, so its result depends on what is registered at the time of the call.
 */
#include "NorixLib/model/dataObjects/types/TypeNames.h"

#include <string>
#include <string_view>

#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

namespace Norix::DataObjects {

// The continuation is held by an owning pointer, so it is cloned here; the copy shares no nodes
// with the source.
TypeNameNode::TypeNameNode(const TypeNameNode& other) : name(other.name), arguments(other.arguments) {
    if (other.continuation) {
        continuation = makeAutoPtr<TypeNameNode>(*other.continuation);
    }
}

TypeNameNode& TypeNameNode::operator=(const TypeNameNode& other) {
    if (this != &other) {
        // The copy is complete before this node changes, so assigning a node from one of its own
        // arguments or its own continuation works.
        TypeNameNode copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TypeNameNode::~TypeNameNode() = default;

namespace {

using Text = std::u16string;
using TextView = std::u16string_view;

// Nesting deeper than this is refused as an unsupported name, so that hostile
// text cannot exhaust the stack of the recursive parser.
constexpr int kMaxNesting = 200;

// ASCII only: an accented letter is not an identifier character, so sanitizing turns it into '_'.
bool isIdentifierChar(char16_t c) noexcept {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z');
}

// ':', '*' and '&' are not in the set, so rename must have turned them into '.' and '^' before
// sanitizeCharacters runs.
bool isCanonicalChar(char16_t c) noexcept { return isIdentifierChar(c) || c == u'$' || c == u'.' || c == u'^'; }

bool stopsName(char16_t c) noexcept { return c == u',' || c == u'<' || c == u'>'; }

Text toText(const String& s) { return Text(s.text(), size_t(s.length())); }

String toString(const Text& s) { return String(s.data(), int(s.size())); }

// The working tree: node names as standard strings while they are edited.
struct Node {
    Text name;
    Stack<Node> arguments;
    AutoPtr<Node> continuation;

    Node() = default;
    Node(Node&&) noexcept = default;
    Node& operator=(Node&&) noexcept = default;
    Node(const Node& other) : name(other.name), arguments(other.arguments) {
        if (other.continuation) {
            continuation = makeAutoPtr<Node>(*other.continuation);
        }
    }
    Node& operator=(const Node& other) {
        if (this != &other) {
            Node copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
};

class Parser {
public:
    explicit Parser(TextView text) : m_text(text) {}

    // Null on success, else the error text.
    const char16_t* parse(Node& node, int depth) {
        // Arguments and continuations both add a level. The root has depth 0, so depth 200 still
        // parses and 201 is refused.
        if (depth > kMaxNesting) {
            return u"Unsupported type name.";
        }
        readName(node.name);
        // Blanks alone also give an empty name, and so does an empty argument list: "A<>" fails
        // here while its first argument is parsed.
        if (node.name.empty()) {
            return u"Missing type name.";
        }
        // Refuses array types and function types: "void (int)" has become "void(int)" by now, with
        // '(' right after a letter. A '(' at the start or after "::" passes, which lets
        // "(anonymous namespace)" and casts such as "(Mode)2" through.
        for (size_t i = 0; i < node.name.size(); ++i) {
            const char16_t c = node.name[i];
            if (c == u'[' || c == u']' || (c == u'(' && i > 0 && isIdentifierChar(node.name[i - 1]))) {
                return u"Unsupported type name.";
            }
        }
        if (m_cursor < m_text.size() && m_text[m_cursor] == u'<') {
            ++m_cursor;
            for (;;) {
                Node argument;
                if (const char16_t* error = parse(argument, depth + 1)) {
                    return error;
                }
                // Text after the argument's own closing '>' is added to the argument's name. In
                // "A<B<int> const>" the inner name becomes "B const", from which removeKeywords
                // later takes the "const".
                readName(argument.name);
                node.arguments.add(std::move(argument));
                if (m_cursor >= m_text.size() || (m_text[m_cursor] != u',' && m_text[m_cursor] != u'>')) {
                    return u"Unexpected end of template arguments.";
                }
                // Steps over the separator in either case. After ',' another argument must follow,
                // so "A<B,>" ends in "Missing type name.".
                if (m_text[m_cursor++] == u'>') {
                    break;
                }
            }
            // "A<int>::B<char>" becomes node "A" with argument "int" and a continuation "::B" with
            // argument "char". The separator stays in the continuation's name, so print needs to
            // add nothing between them.
            if (m_cursor < m_text.size() && (m_text[m_cursor] == u':' || m_text[m_cursor] == u'.')) {
                node.continuation = makeAutoPtr<Node>();
                if (const char16_t* error = parse(*node.continuation, depth + 1)) {
                    return error;
                }
            }
        }
        return nullptr;
    }

    bool atEnd() const noexcept { return m_cursor == m_text.size(); }

private:
    // Appends code units up to ',' '<' '>' or the end; a space stays only
    // between two identifier characters and not as the last unit of the text.
    void readName(Text& name) {
        // Appends to what the name already holds. Of several blanks between two words only the
        // last is followed by an identifier character, so "unsigned  int" keeps exactly one.
        while (m_cursor < m_text.size() && !stopsName(m_text[m_cursor])) {
            const char16_t c = m_text[m_cursor];
            if (c != u' ') {
                name.push_back(c);
            } else if (!name.empty() && m_cursor + 1 < m_text.size() && isIdentifierChar(name.back()) &&
                       isIdentifierChar(m_text[m_cursor + 1])) {
                name.push_back(c);
            }
            ++m_cursor;
        }
    }

    TextView m_text;
    size_t m_cursor = 0;
};

const char16_t* parseWhole(TextView text, Node& node) {
    Parser parser(text);
    if (const char16_t* error = parser.parse(node, 0)) {
        return error;
    }
    // Left-over text is an error, for example the '>' in "int>" or the '*' in "A<int>*": only
    // nested arguments take up text behind their '>'.
    return parser.atEnd() ? nullptr : u"Type name not completely parsed.";
}

// Writes no blanks around separators and no "<>" for a node without arguments, so the output of a
// parsed name parses again to the same tree.
void print(const Node& node, Text& out) {
    out += node.name;
    if (!node.arguments.isEmpty()) {
        out.push_back(u'<');
        for (int32_t i = 0; i < node.arguments.size(); ++i) {
            if (i > 0) {
                out.push_back(u',');
            }
            print(node.arguments[i], out);
        }
        out.push_back(u'>');
    }
    if (node.continuation) {
        print(*node.continuation, out);
    }
}

// Visits the node first, then its arguments, then its continuation, so a step sees a parent before
// its children.
template <class Step>
void forTree(Node& node, Step&& step) {
    step(node);
    for (Node& argument : node.arguments) {
        forTree(argument, step);
    }
    if (node.continuation) {
        forTree(*node.continuation, step);
    }
}

constexpr TextView kKeywords[] = {u"struct", u"class", u"enum", u"const", u"volatile", u"__ptr64"};

void removeKeywords(Text& name) {
    for (TextView keyword : kKeywords) {
        size_t from = 0;
        for (;;) {
            const size_t at = name.find(keyword, from);
            if (at == Text::npos) {
                break;
            }
            const size_t after = at + keyword.size();
            // Only whole words count: in "Subclass" or "structure" the search moves on behind the
            // match.
            if ((at > 0 && isIdentifierChar(name[at - 1])) || (after < name.size() && isIdentifierChar(name[after]))) {
                from = after;
                continue;
            }
            name.erase(at, keyword.size());
            // Closes the gap left by the keyword. "unsigned const int" leaves two blanks, of which
            // one is erased and one stays because it now separates two words; "const int" and "Foo
            // const" lose their blank entirely.
            size_t point = at;
            while (point > 0 && name[point - 1] == u' ') {
                --point;
            }
            while (point < name.size() && name[point] == u' ') {
                const bool between = point > 0 && isIdentifierChar(name[point - 1]) && point + 1 < name.size() &&
                                     isIdentifierChar(name[point + 1]);
                if (between) {
                    break;
                }
                name.erase(point, 1);
            }
            from = point;
        }
    }
}

struct KeptArguments {
    TextView name;
    int32_t kept;
};
constexpr KeptArguments kContainers[] = {
    {u"Norix::Stack", 1},   {u"Norix::Array", 1},   {u"Norix::StaticArray", 2}, {u"Norix::FlatSet", 1},
    {u"Norix::FlatMap", 2}, {u"Norix::Map", 2},
};

// Compares whole names, so keywords must be gone already: "class Norix::Stack" would not match the
// table.
void dropSurplusArguments(Node& node) {
    for (const KeptArguments& container : kContainers) {
        if (node.name == container.name) {
            while (node.arguments.size() > container.kept) {
                node.arguments.pop();
            }
            break;
        }
    }
    for (Node& argument : node.arguments) {
        dropSurplusArguments(argument);
    }
    if (node.continuation) {
        dropSurplusArguments(*node.continuation);
    }
    // Trailing plain "void" arguments go as well, but one argument is left in place:
    // "A<int,void,void>" becomes "A<int>", while "A<void>" stays.
    while (node.arguments.size() > 1 && node.arguments.back().name == u"void" && node.arguments.back().arguments.isEmpty()) {
        node.arguments.pop();
    }
}

// Cuts from the first '(' to the last ')', so the cast in "(Mode)2" goes and "2" stays. Names in
// an anonymous namespace are left whole; in the canonical form their brackets and blank become '_'
// later.
void removeParenthesised(Text& name) {
    if (name.find(u"(anonymous namespace)") != Text::npos) {
        return;
    }
    const size_t open = name.find(u'(');
    const size_t close = name.rfind(u')');
    if (open != Text::npos && close != Text::npos && close > open) {
        name.erase(open, close - open + 1);
    }
}

Optional<String> lookupCanonical(const Text& printed) {
    return TypeDatabase::lookupCanonicalTypeName(toString(printed));
}

void applyRegisteredNames(Node& node) {
    // Children come first, so the text looked up for this node already contains the registered
    // names of its arguments.
    for (Node& argument : node.arguments) {
        applyRegisteredNames(argument);
    }
    if (node.continuation) {
        applyRegisteredNames(*node.continuation);
    }
    Text printed;
    print(node, printed);
    Optional<String> found = lookupCanonical(printed);
    if (!found) {
        // A pointer or reference to a registered type is found through its base: for "Foo*" the
        // lookup is repeated with "Foo" and the "*" is put back behind the result.
        const size_t last = printed.find_last_not_of(u"*&");
        if (last != Text::npos && last + 1 < printed.size()) {
            if (Optional<String> base = lookupCanonical(printed.substr(0, last + 1))) {
                Text withSuffix = toText(*base) + printed.substr(last + 1);
                found = toString(withSuffix);
            }
        }
    }
    if (found) {
        Node replacement;
        // A registered name may have arguments of its own, so it is parsed into a subtree. If it
        // does not parse, the node keeps its name.
        if (parseWhole(TextView(found->text(), size_t(found->length())), replacement) == nullptr) {
            node = std::move(replacement);
        }
    }
}

// The namespace the library was built under when it is not "Norix::".
const Text& libraryNamespacePrefix() {
    // Computed once, from the compiler's name of String. "Foo::String" would give "Foo::"; a name
    // that starts with "Norix::" or does not parse gives an empty prefix, which rename ignores.
    static const Text prefix = [] {
        const String native = TypeIndex::of<String>().getName();
        Node node;
        if (parseWhole(TextView(native.text(), size_t(native.length())), node) != nullptr) {
            return Text();
        }
        removeKeywords(node.name);
        if (node.name.starts_with(u"Norix::")) {
            return Text();
        }
        const size_t colons = node.name.find(u"::");
        return colons == Text::npos ? Text() : node.name.substr(0, colons + 2);
    }();
    return prefix;
}

struct Rename {
    TextView native;
    TextView canonical;
};
// Matched against a node's whole name. Several native containers share "list" or "map", so their
// canonical names no longer tell them apart.
constexpr Rename kRenames[] = {
    {u"false", u"0"},
    {u"true", u"1"},
    {u"std::byte", u"uint8"},
    {u"Norix::AnimatedType", u"animated"},
    {u"Norix::Stack", u"list"},
    {u"Norix::Array", u"list"},
    {u"Norix::DataObjects::List", u"list"},
    {u"Norix::EntityHolder", u"entity"},
    {u"Norix::WeakEntityHolder", u"weak_entity"},
    {u"Norix::Flags", u"flags"},
    {u"Norix::Map", u"map"},
    {u"Norix::FlatMap", u"map"},
    {u"Norix::FlatSet", u"set"},
    {u"Norix::Optional", u"optional"},
    {u"Norix::Variant", u"variant"},
    {u"Norix::StaticArray", u"array"},
};
// Order matters: with "::" first, "Norix::" would never be found. "Norix::Render::Mode" becomes
// "Pellam.Render::Mode", then "Pellam.Render.Mode".
constexpr Rename kReplacements[] = {{u"Norix::", u"Pellam."}, {u"::", u"."}, {u"*", u"^"}, {u"&", u"^"}};

void replaceAll(Text& name, TextView from, TextView to) {
    // The search resumes behind the inserted text, so a replacement is never itself replaced again
    // by the same row.
    for (size_t at = name.find(from); at != Text::npos; at = name.find(from, at + to.size())) {
        name.replace(at, from.size(), to);
    }
}

void rename(Text& name) {
    const Text& prefix = libraryNamespacePrefix();
    if (!prefix.empty() && name.starts_with(prefix)) {
        // Brings a differently named library namespace back to "Norix::", the spelling both tables
        // below expect.
        name.replace(0, prefix.size(), u"Norix::");
    }
    for (const Rename& row : kRenames) {
        if (name == row.native) {
            name = row.canonical;
        }
    }
    for (const Rename& row : kReplacements) {
        replaceAll(name, row.native, row.canonical);
    }
}

void sanitizeCharacters(Text& name) {
    for (char16_t& c : name) {
        if (!isCanonicalChar(c)) {
            c = u'_';
        }
    }
}

Text runPipeline(TextView text, Detail::TypeNameFormat format) {
    Node root;
    // A name that does not parse is handed back unchanged, in both formats.
    if (parseWhole(text, root) != nullptr) {
        return Text(text);
    }
    // Keywords go first because the later passes compare exact names. "class Norix::Stack<struct
    // Norix::Render::Mode,class X>" is "Norix::Stack<Norix::Render::Mode>" after the next pass
    // and, with nothing registered for it, ends as "list<Pellam.Render.Mode>".
    forTree(root, [](Node& node) { removeKeywords(node.name); });
    dropSurplusArguments(root);
    forTree(root, [](Node& node) { removeParenthesised(node.name); });
    if (format == Detail::TypeNameFormat::Canonical) {
        // The lookup needs names still in native spelling, so it precedes rename. Registered names
        // put in here pass through the two steps below as well.
        applyRegisteredNames(root);
        forTree(root, [](Node& node) { rename(node.name); });
        forTree(root, [](Node& node) { sanitizeCharacters(node.name); });
    }
    Text out;
    print(root, out);
    return out;
}

// g++'s spelling of a type name in the form the pipeline expects: integer
// literal suffixes of numeric arguments dropped ("4ul" is "4") and std::array
// written as the library's StaticArray.
Text fromCompilerSpelling(const Text& name) {
    Text out;
    out.reserve(name.size());
    constexpr TextView kStdArray = u"std::array<";
    for (size_t i = 0; i < name.size();) {
        const bool wordStart = i == 0 || !isIdentifierChar(name[i - 1]);
        // A preceding ':' means that "std" is itself nested in another namespace, so that name is
        // left alone.
        if (wordStart && TextView(name).substr(i).starts_with(kStdArray) && (i < 2 || name[i - 1] != u':')) {
            out += u"Norix::StaticArray<";
            i += kStdArray.size();
            continue;
        }
        if (wordStart && name[i] >= u'0' && name[i] <= u'9') {
            size_t end = i;
            while (end < name.size() && name[end] >= u'0' && name[end] <= u'9') {
                ++end;
            }
            size_t suffix = end;
            while (suffix < name.size() && (name[suffix] == u'u' || name[suffix] == u'l' || name[suffix] == u'U' ||
                                            name[suffix] == u'L')) {
                ++suffix;
            }
            out.append(name, i, end - i);
            // The letters are dropped only when they end the word: "4ul" gives "4", but in
            // "4using" they stay. Digits inside an identifier, as in "A3u", never get here because
            // they do not start a word.
            const bool literalSuffix = suffix > end && (suffix == name.size() || !isIdentifierChar(name[suffix]));
            i = literalSuffix ? suffix : end;
            continue;
        }
        out.push_back(name[i++]);
    }
    return out;
}

Node toWorking(const TypeNameNode& node);

// Rebuilds the tree in the public form, level by level; toWorking is its inverse.
TypeNameNode fromWorking(Node&& node) {
    TypeNameNode out;
    out.name = toString(node.name);
    out.arguments.reserve(node.arguments.size());
    for (Node& argument : node.arguments) {
        out.arguments.add(fromWorking(std::move(argument)));
    }
    if (node.continuation) {
        out.continuation = makeAutoPtr<TypeNameNode>(fromWorking(std::move(*node.continuation)));
    }
    return out;
}

Node toWorking(const TypeNameNode& node) {
    Node out;
    out.name = toText(node.name);
    for (const TypeNameNode& argument : node.arguments) {
        out.arguments.add(toWorking(argument));
    }
    if (node.continuation) {
        out.continuation = makeAutoPtr<Node>(toWorking(*node.continuation));
    }
    return out;
}

} // namespace

String getCanonicalTypeNameFromNativeTypeName(const String& nativeName) {
    // The text is not passed through fromCompilerSpelling, so a literal such as "4ul" keeps its
    // suffix here, unlike in getTypeNameFromTypeIndex.
    return Detail::processTypeName(nativeName, Detail::TypeNameFormat::Canonical);
}

String sanitizeCanonicalTypeName(const String& name) {
    Node root;
    if (parseWhole(TextView(name.text(), size_t(name.length())), root) != nullptr) {
        String identifier = name;
        identifier.toIdentifier();
        return identifier;
    }
    // Only characters are replaced; no keyword is dropped and nothing is renamed. "Foo::Bar<int>"
    // gives "Foo__Bar<int>": the brackets survive because they are tree structure and not part of
    // a name.
    forTree(root, [](Node& node) { sanitizeCharacters(node.name); });
    Text out;
    print(root, out);
    return toString(out);
}

namespace Detail {

String processTypeName(const String& text, TypeNameFormat format) {
    return toString(runPipeline(TextView(text.text(), size_t(text.length())),
                                format == TypeNameFormat::Canonical ? format : TypeNameFormat::Native));
}

String getTypeNameFromTypeIndex(TypeIndex type, TypeNameFormat format) {
    const Text spelled = fromCompilerSpelling(toText(type.getName()));
    return toString(runPipeline(spelled, format == TypeNameFormat::Canonical ? format : TypeNameFormat::Native));
}

Expected<TypeNameNode, String> parseWholeTypeName(const String& text) {
    Node root;
    if (const char16_t* error = parseWhole(TextView(text.text(), size_t(text.length())), root)) {
        return Unexpected(String(error));
    }
    return fromWorking(std::move(root));
}

String printTypeName(const TypeNameNode& node) {
    Text out;
    // Printing a parsed tree normalises blanks: "A< B , C >" comes back as "A<B,C>".
    print(toWorking(node), out);
    return toString(out);
}

} // namespace Detail
} // namespace Norix::DataObjects
