#include "document/JSONDeserializer.h"

#include "document/JsonFields.h"
#include "document/NodeFieldReaders.h"
#include "graph/Document.h"
#include "graph/Ghost.h"
#include "graph/NodeRegistry.h"
#include "graph/Reachability.h"
#include "graph/ValueSlot.h"
#include "system/Log.h"
#include "system/LogPlace.h"
#include "system/NearestName.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace {

constexpr size_t NotFound = std::string::npos;

// Hands the parser's events to the DOM, refusing to open a level deeper than
// MaxNesting: the parser recurses once per level and stops right there.
// Counting levels as they open is nearly free, where a scan of the text
// before parsing would cost a good part of a parse.
class NestingLimit {
public:
    explicit NestingLimit(rapidjson::Document& dom) : dom(dom) {}

    // The offset of the bracket that opened the level too many, when that is
    // what stopped the parse.
    std::optional<size_t> TooDeepAt(const rapidjson::ParseResult& result) const {
        if (!exceeded) {
            return std::nullopt;
        }
        // The parser reports the offset just past the bracket.
        return result.Offset() - 1;
    }

    bool Null() { return dom.Null(); }
    bool Bool(bool value) { return dom.Bool(value); }
    bool Int(int value) { return dom.Int(value); }
    bool Uint(unsigned value) { return dom.Uint(value); }
    bool Int64(int64_t value) { return dom.Int64(value); }
    bool Uint64(uint64_t value) { return dom.Uint64(value); }
    bool Double(double value) { return dom.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
        return dom.RawNumber(text, length, copy);
    }
    // Strings parsed in place stay in the text, where every key compared
    // would be one more place in memory to read; one short enough to fit in
    // its value is copied there instead (without an allocation).
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return dom.String(text, length, copy || length <= InlineChars);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        return dom.Key(text, length, copy || length <= InlineChars);
    }
    bool StartObject() { return Open() && dom.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth;
        return dom.EndObject(members);
    }
    bool StartArray() { return Open() && dom.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth;
        return dom.EndArray(elements);
    }

private:
    // The characters a value holds in itself: 13 where a value is 16 bytes,
    // more where it is larger.
    static constexpr rapidjson::SizeType InlineChars = 13;
    static_assert(sizeof(rapidjson::Value) >= 16);

    bool Open() {
        if (++depth > JSONDeserializer::MaxNesting) {
            exceeded = true;
            return false;
        }
        return true;
    }

    rapidjson::Document& dom;
    int depth = 0;
    bool exceeded = false;
};

// How many bytes of a byte order mark the text starts with. The parser reads
// past each of the mark's three bytes that stands in its place, whether or
// not the others do, and so does the loader.
size_t ByteOrderMarkLength(const std::string& text) {
    size_t length = 0;
    for (unsigned char mark : {0xEFu, 0xBBu, 0xBFu}) {
        if (length < text.size() && static_cast<unsigned char>(text[length]) == mark) {
            ++length;
        }
    }
    return length;
}

// The block size of the parsed tree's pool: a quarter of the text makes a
// few blocks for the whole tree, where the parser's default of 64 KiB makes
// one allocation per 64 KiB of tree.
size_t PoolChunkBytes(size_t textBytes) {
    constexpr size_t smallest = size_t(64) << 10;
    constexpr size_t largest = size_t(16) << 20;
    return std::clamp(textBytes / 4, smallest, largest);
}

// Describer for JsonFields: the context is a JSONDeserializer::Subject.
template <typename Subject> std::string DescribeSubject(const void* context) {
    return static_cast<const Subject*>(context)->Describe();
}

// The class name a document would give the node.
const char* ClassNameOf(const Node& node) {
    if (node.IsGhost()) {
        return "ghost";
    }
    const NodeClass* nodeClass = NodeRegistry::Instance().TryFindByType(node);
    return nodeClass ? nodeClass->GetName().c_str() : "unregistered class";
}

// Every class name a document may write: the registered ones and "ghost".
std::vector<std::string> DocumentClassNames() {
    std::vector<std::string> names = NodeRegistry::Instance().ClassNames();
    names.push_back("ghost");
    return names;
}

// Finds the first member of each key in one walk over the object's members,
// as FindMember would find it (the first of repeated keys), without a walk
// per key. found[i] stays null for a key the object lacks.
template <size_t N>
void FindMembers(const rapidjson::Value& object, const std::string_view (&keys)[N],
                 const rapidjson::Value* (&found)[N]) {
    size_t missing = N;
    for (auto member = object.MemberBegin(); member != object.MemberEnd() && missing != 0; ++member) {
        const std::string_view name(member->name.GetString(), member->name.GetStringLength());
        for (size_t i = 0; i < N; ++i) {
            if (name == keys[i]) {
                if (!found[i]) {
                    found[i] = &member->value;
                    --missing;
                }
                break;
            }
        }
    }
}

// slot is a ValueSlot<T> (or derived from one); value is the entry's "default".
template <typename T>
void ApplyDefaultOf(Slot& slot, const JsonFields& entry, const rapidjson::Value* value) {
    T read{};
    if (entry.ReadMember("default", value, read)) {
        static_cast<ValueSlot<T>&>(slot).SetDefault(read);
    }
}

} // namespace

JSONDeserializer::JSONDeserializer(const std::string& text, uint64_t payloadLimit, uint64_t generatedLimit)
    : payloadBudget(payloadLimit) {
    if (text.size() > DocumentLimits::MaxDocumentBytes) {
        LOG_ERROR("The document is %zu bytes, over the limit of %llu bytes; it is not loaded", text.size(),
                  static_cast<unsigned long long>(DocumentLimits::MaxDocumentBytes));
        return;
    }
    // A 0 byte cannot stand anywhere in JSON text (not even in a string), and
    // the parser would take it for the end of the text.
    if (size_t zero = text.find('\0'); zero != NotFound) {
        LogPlaceScope place({.byte = zero});
        LOG_ERROR("The document is not valid JSON: a 0 byte at byte %zu", zero);
        return;
    }
    // The parser reads a private copy of the text and decodes each string in
    // place there, so the tree's strings point into the copy instead of each
    // being copied out of the text. The copy lives until loading is done.
    // Offsets the parser reports count from the copy's start, which is the
    // text's start after the byte order mark the parser skips.
    const size_t start = ByteOrderMarkLength(text);
    std::string buffer(text, start);
    rapidjson::MemoryPoolAllocator<> pool(PoolChunkBytes(buffer.size()));
    rapidjson::Document dom(&pool);
    rapidjson::ParseResult parsed;
    std::optional<size_t> tooDeep;
    auto parse = [&](rapidjson::Document& handler) {
        rapidjson::InsituStringStream stream(buffer.data());
        NestingLimit limit(handler);
        rapidjson::Reader reader;
        parsed = reader.Parse<rapidjson::kParseInsituFlag>(stream, limit);
        tooDeep = limit.TooDeepAt(parsed);
        return !parsed.IsError();
    };
    dom.Populate(parse);
    if (tooDeep) {
        const size_t at = start + *tooDeep;
        LogPlaceScope place({.byte = at});
        LOG_ERROR("The document nests arrays and objects deeper than %d levels at byte %zu; it is not loaded",
                  MaxNesting, at);
        return;
    }
    if (parsed.IsError()) {
        const size_t at = start + parsed.Offset();
        LogPlaceScope place({.byte = at});
        LOG_ERROR("The document is not valid JSON: %s (at byte %zu)",
                  rapidjson::GetParseError_En(parsed.Code()), at);
        return;
    }
    if (!dom.IsObject()) {
        LOG_ERROR("The document is %s, not an object with \"nodes\"; it is not loaded", Json::KindName(dom));
        return;
    }
    auto nodesMember = dom.FindMember("nodes");
    if (nodesMember == dom.MemberEnd()) {
        LOG_ERROR("The document has no \"nodes\"; it is not loaded");
        return;
    }
    const rapidjson::Value& nodes = nodesMember->value;
    if (!nodes.IsArray()) {
        LOG_ERROR("The document's \"nodes\" is %s, not an array; it is not loaded", Json::KindName(nodes));
        return;
    }

    // Every node made from here on (ghosts' copies too) charges the document's own budget.
    GeneratedMemoryBudget::Scope generated(std::make_shared<GeneratedMemoryBudget>(generatedLimit));
    LOG_INFO("Loading nodes...");
    idMap.Reserve(nodes.Size());
    std::vector<std::optional<CreatedNode>> created;
    created.reserve(nodes.Size());
    for (rapidjson::SizeType i = 0; i < nodes.Size(); ++i) {
        created.push_back(CreateNode(nodes[i], i));
    }
    LOG_INFO("Loading connections...");
    // In listing order, whatever the objects connect to: whether a typed
    // slot accepts a ghost, and which slots a ghost offers, depend on what
    // the objects before it have set up; so do the order of the log lines
    // and of each node's dependants (the order its changes are delivered
    // in). A document listed outputs first therefore sends each
    // connection's change down the part of the graph wired before it: a
    // chain listed sink first costs its length squared in messages.
    for (const std::optional<CreatedNode>& node : created) {
        if (node) {
            ConnectSlots(*node);
        }
    }
    LOG_INFO("Loading done.");
}

std::string JSONDeserializer::Subject::Describe() const {
    std::string text = "Node " + std::to_string(id) + " (\"";
    text.append(className);
    text += "\")";
    if (!slot.empty()) {
        text += ", slot \"";
        text.append(slot);
        text += '"';
    }
    return text;
}

std::optional<JSONDeserializer::CreatedNode> JSONDeserializer::CreateNode(const rapidjson::Value& object,
                                                                          size_t index) {
    if (!object.IsObject()) {
        LOG_ERROR("\"nodes\"[%zu] is %s, not a node object; it is skipped", index, Json::KindName(object));
        return std::nullopt;
    }
    enum { ClassKey, IdKey, NameKey, PositionKey, SlotsKey, KeyCount };
    static constexpr std::string_view keys[KeyCount] = {"node", "id", "name", "position", "slots"};
    const rapidjson::Value* members[KeyCount] = {};
    FindMembers(object, keys, members);
    const rapidjson::Value* classMember = members[ClassKey];
    if (!classMember || !classMember->IsString()) {
        LOG_ERROR("\"nodes\"[%zu] has no \"node\" string naming its class; it is skipped", index);
        return std::nullopt;
    }
    // A view into the parsed tree, which lives until loading is done.
    const std::string_view className(classMember->GetString(), classMember->GetStringLength());
    const rapidjson::Value* idMember = members[IdKey];
    int32_t id = 0;
    if (!idMember) {
        LOG_ERROR("\"nodes\"[%zu] (\"%s\") has no \"id\"; it is skipped", index,
                  std::string(className).c_str());
        return std::nullopt;
    }
    if (!Json::Read(*idMember, id)) {
        LOG_ERROR("\"nodes\"[%zu] (\"%s\"): \"id\" must be %s, not %s; it is skipped", index,
                  std::string(className).c_str(), Json::ExpectedKind<int32_t>(), Json::KindName(*idMember));
        return std::nullopt;
    }
    const Subject subject{id, className, {}};
    LogPlaceScope place({.documentId = id});

    const ClassEntry& nodeClass = FindClass(className);
    std::shared_ptr<Node> node;
    if (className == "ghost") {
        node = std::make_shared<Ghost>();
    } else if (nodeClass.nodeClass) {
        node = nodeClass.nodeClass->Create();
    } else {
        LOG_ERROR("%s: no node class has this name; it is skipped%s", subject.Describe().c_str(),
                  NameHint(className, DocumentClassNames).c_str());
        return std::nullopt;
    }
    // A later object with the same id replaces the earlier node here; the
    // earlier one lives on only if something else holds it.
    idMap.Set(id, node, static_cast<uint32_t>(index));

    JsonFields fields(object, &DescribeSubject<Subject>, &subject, &payloadBudget);
    std::string name;
    if (fields.ReadMember("name", members[NameKey], name, JsonFields::Need::Optional)) {
        node->SetName(name);
    }
    Vec2 position;
    if (fields.ReadMember("position", members[PositionKey], position, JsonFields::Need::Optional)) {
        node->SetPosition(position);
    }
    if (!node->IsGhost()) {
        if (NodeFieldReader reader = nodeClass.reader) {
            reader(fields, node);
        }
    }
    // The exact type: a class derived from Document would not be a root.
    const Node& created = *node;
    if (typeid(created) == typeid(Document)) {
        root = std::static_pointer_cast<Document>(node);
    }
    return CreatedNode{id, className, members[SlotsKey]};
}

const JSONDeserializer::ClassEntry& JSONDeserializer::FindClass(std::string_view name) {
    // FNV-1a over the name's bytes.
    uint32_t hash = 2166136261u;
    for (char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    ClassEntry& entry = classes[hash % classes.size()];
    if (!entry.used || entry.name != name) {
        entry = {name, NodeRegistry::Instance().FindByName(name), NodeFieldReaders::Instance().Find(name),
                 true};
    }
    return entry;
}

void JSONDeserializer::ConnectSlots(const CreatedNode& created) {
    const std::shared_ptr<Node>* found = idMap.Find(created.id);
    if (!found) {
        return;
    }
    std::shared_ptr<Node> node = *found;
    const Subject where{created.id, created.className, {}};
    LogPlaceScope place({.documentId = created.id});
    if (!created.slots) {
        return;
    }
    const rapidjson::Value& slots = *created.slots;
    if (!slots.IsObject()) {
        LOG_ERROR("%s: \"slots\" must be an object, not %s; its slots are not set up",
                  where.Describe().c_str(), Json::KindName(slots));
        return;
    }

    // The ghost's first "Original" is connected before any other member is
    // looked at, wherever it stands: connecting it builds the copies whose
    // exposed slots the other members name. The walk below does not connect
    // that member again (the same node again changes nothing, and a refusal
    // would only be reported twice), but every later "Original" member
    // connects in its place, and the ghost rebuilds on what it names.
    auto* ghost = node->IsGhost() ? dynamic_cast<Ghost*>(node.get()) : nullptr;
    const rapidjson::Value* connectedFirst = nullptr;
    if (ghost) {
        auto original = slots.FindMember("Original");
        if (original != slots.MemberEnd() && original->value.IsObject()) {
            auto connect = original->value.FindMember("connect");
            if (connect != original->value.MemberEnd() && connect->value.IsInt()) {
                ConnectById(ghost->originalSlot, Subject{created.id, created.className, "Original"},
                            connect->value.GetInt());
                connectedFirst = &original->value;
            }
        }
    }

    for (auto member = slots.MemberBegin(); member != slots.MemberEnd(); ++member) {
        const std::string_view slotName(member->name.GetString(), member->name.GetStringLength());
        Slot* slot = node->FindSlot(slotName);
        if (!slot) {
            LOG_ERROR("No such slot: %s (%s)%s", std::string(slotName).c_str(), where.Describe().c_str(),
                      NameHint(slotName, [&node] { return node->GetSlotNames(); }).c_str());
            continue;
        }
        const Subject slotWhere{created.id, created.className, slotName};
        const rapidjson::Value& entryValue = member->value;
        if (!entryValue.IsObject()) {
            LOG_ERROR("%s: the entry must be an object, not %s; it is skipped", slotWhere.Describe().c_str(),
                      Json::KindName(entryValue));
            continue;
        }
        JsonFields entry(entryValue, &DescribeSubject<Subject>, &slotWhere);
        enum { GhostKey, ConnectKey, DefaultKey, KeyCount };
        static constexpr std::string_view keys[KeyCount] = {"ghost", "connect", "default"};
        const rapidjson::Value* members[KeyCount] = {};
        FindMembers(entryValue, keys, members);

        bool exposed = false;
        if (entry.ReadMember("ghost", members[GhostKey], exposed, JsonFields::Need::Optional)) {
            slot->SetGhostExposed(exposed);
        }

        if (const rapidjson::Value* connect = members[ConnectKey]) {
            if (!connect->IsArray() && !connect->IsInt()) {
                LOG_ERROR("%s: \"connect\" must be an integer or an array of integers, not %s; the entry's "
                          "connections and default are skipped",
                          slotWhere.Describe().c_str(), Json::KindName(*connect));
                continue;
            }
            if (connect->IsArray() != slot->IsMulti()) {
                LOG_ERROR("Multi/single slot mismatch: %s (%s)", std::string(slotName).c_str(),
                          where.Describe().c_str());
                continue;
            }
            if (connect->IsArray()) {
                for (rapidjson::SizeType i = 0; i < connect->Size(); ++i) {
                    if (i + PrefetchAhead < connect->Size()) {
                        Prefetch((*connect)[i + PrefetchAhead]);
                    }
                    const rapidjson::Value& element = (*connect)[i];
                    if (!element.IsInt()) {
                        LOG_ERROR("%s: \"connect\"[%u] must be an integer, not %s; it is skipped",
                                  slotWhere.Describe().c_str(), i, Json::KindName(element));
                        continue;
                    }
                    ConnectById(*slot, slotWhere, element.GetInt());
                }
            } else if (&entryValue != connectedFirst) {
                ConnectById(*slot, slotWhere, connect->GetInt());
            }
        }

        ApplyDefault(*slot, entry, members[DefaultKey]);
    }
}

void JSONDeserializer::Prefetch(const rapidjson::Value& id) const {
    if (!id.IsInt()) {
        return;
    }
    if (const std::shared_ptr<Node>* found = idMap.Find(id.GetInt())) {
        // The node's first lines: its reference counts sit just before it,
        // its dependants just after its start.
        const char* node = reinterpret_cast<const char*>(found->get());
        __builtin_prefetch(node - 16);
        __builtin_prefetch(node + 64);
    }
}

void JSONDeserializer::ConnectById(Slot& slot, const Subject& where, int32_t id) {
    const std::shared_ptr<Node>* found = idMap.Find(id);
    if (!found) {
        LOG_ERROR("%s: no node has the id %d; the connection is skipped", where.Describe().c_str(), id);
        return;
    }
    // The map is complete before the first connection, so this handle stays put.
    const std::shared_ptr<Node>& target = *found;
    if (slot.IsMulti() && slot.Holds(target.get())) {
        LOG_WARNING("%s: node %d is already connected; the repeat is skipped", where.Describe().c_str(), id);
        return;
    }
    if (!slot.AcceptsNode(target)) {
        LOG_WARNING("%s: the slot does not accept node %d (\"%s\"); the connection is skipped",
                    where.Describe().c_str(), id, ClassNameOf(*target));
        return;
    }
    if (ReachesUpstream(target, slot.GetOwner())) {
        LOG_ERROR("%s: connecting node %d (\"%s\") would close a cycle; the connection is refused",
                  where.Describe().c_str(), id, ClassNameOf(*target));
        return;
    }
    slot.ConnectAccepted(target);
}

std::string JSONDeserializer::NameHint(std::string_view name,
                                       const std::function<std::vector<std::string>()>& candidates) {
    if (nameHintsGiven >= DocumentLimits::MaxNameHints) {
        return {};
    }
    ++nameHintsGiven;
    return DidYouMean(name, candidates());
}

void JSONDeserializer::ApplyDefault(Slot& slot, const JsonFields& entry, const rapidjson::Value* value) {
    // Only value slots of these five types read "default". Other slot types
    // (typed node slots, plain slots, texture value slots) read none,
    // whatever the entry holds.
    const std::type_info* type = slot.ValueType();
    if (!type) {
        return;
    }
    if (*type == typeid(float)) {
        ApplyDefaultOf<float>(slot, entry, value);
    } else if (*type == typeid(std::string)) {
        ApplyDefaultOf<std::string>(slot, entry, value);
    } else if (*type == typeid(Vec2)) {
        ApplyDefaultOf<Vec2>(slot, entry, value);
    } else if (*type == typeid(Vec3)) {
        ApplyDefaultOf<Vec3>(slot, entry, value);
    } else if (*type == typeid(Vec4)) {
        ApplyDefaultOf<Vec4>(slot, entry, value);
    }
}
