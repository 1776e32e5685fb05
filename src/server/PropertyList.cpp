/*
 * Converts between QVariant values and libplist nodes. For writing, dictionaryNode and toNode
 * build a tree held by Node, a unique_ptr that calls plist_free. Each child is released into its
 * parent once it has been built, so freeing the root frees the whole tree, and one value that
 * cannot be converted fails the whole encode. For reading, the bytes are parsed, the root is
 * checked to be a dictionary, and fromNode recurses with a depth limit, rejecting a key that holds
 * NUL before any libplist key accessor can see it.
 */
#include "server/PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace vostrel {

namespace {

struct NodeFree
{
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeFree>;

Node toNode(const QVariant& value);

// On an early return, the partly built dictionary is freed by its Node.
Node dictionaryNode(const PropertyListEntries& entries)
{
    Node dict(plist_new_dict());
    for (const auto& [key, value] : entries) {
        // A key is handed to libplist as a C string, so a NUL would cut it short without notice.
        if (key.contains(QChar(0)))
            return nullptr;
        Node item = toNode(value);
        if (!item)
            return nullptr;
        // Ownership passes to the dictionary only after item is known to be non-null. The
        // temporary UTF-8 buffer lives until the call returns.
        plist_dict_set_item(dict.get(), key.toUtf8().constData(), item.release());
    }
    return dict;
}

Node toNode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.contains(QChar(0)))
            return nullptr;
        return Node(plist_new_string(text.toUtf8().constData()));
    }
    case QMetaType::Bool:
        return Node(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const qint64 number = value.toLongLong();
        // Integers are written with plist_new_uint, so a negative one is refused instead of being
        // stored as a large unsigned value.
        if (number < 0)
            return nullptr;
        return Node(plist_new_uint(quint64(number)));
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Node(plist_new_uint(value.toULongLong()));
    case QMetaType::Double:
        return Node(plist_new_real(value.toDouble()));
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return Node(plist_new_data(data.constData(), quint64(data.size())));
    }
    case QMetaType::QVariantList: {
        Node array(plist_new_array());
        for (const QVariant& element : value.toList()) {
            Node item = toNode(element);
            if (!item)
                return nullptr;
            plist_array_append_item(array.get(), item.release());
        }
        return array;
    }
    // A QVariantMap iterates in key order, so its keys are written sorted, unlike the
    // caller-ordered top-level entries.
    case QMetaType::QVariantMap: {
        PropertyListEntries entries;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append({it.key(), it.value()});
        return dictionaryNode(entries);
    }
    default:
        return nullptr;
    }
}

// Takes ownership of a malloc'd C string and frees it after copying.
QString takeText(char* text)
{
    QString out = QString::fromUtf8(text);
    std::free(text);
    return out;
}

// A binary property list can hold a key with a NUL character in it, and every
// accessor libplist has for a key's text aborts the program on one. Its XML
// writer copies the key's text as it stands, so the NUL shows there.
bool keyHoldsNul(plist_t key)
{
    char* xml = nullptr;
    uint32_t length = 0;
    // If no XML can be produced, the key is treated as holding a NUL, which rejects the
    // dictionary.
    plist_to_xml(key, &xml, &length);
    if (!xml)
        return true;
    const bool nul = std::memchr(xml, 0, length) != nullptr;
    plist_to_xml_free(xml);
    return nul;
}

std::optional<QVariant> fromNode(plist_t node, int depth)
{
    // The root is at depth 0 and each array or dictionary level adds 1. A value at depth 33 fails
    // the whole read.
    if (depth > maxPropertyListDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return QVariant(flag != 0);
    }
    case PLIST_UINT: {
        // libplist keeps negative integers in their two's-complement form.
        uint64_t number = 0;
        plist_get_uint_val(node, &number);
        // Casting back restores the sign. For example, a stored 0xFFFFFFFFFFFFFFFF reads as -1.
        return QVariant(qint64(number));
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        return QVariant(number);
    }
    case PLIST_STRING: {
        // Read in place with its length: libplist's copying accessor aborts
        // the program on text that holds a NUL character.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // Converting with an explicit length keeps any embedded NUL characters in the text.
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_DATA: {
        char* data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &data, &length);
        QByteArray bytes(data, qsizetype(length));
        std::free(data);
        return QVariant(bytes);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i) {
            // One element that cannot be read fails the whole array, and so the whole decode.
            std::optional<QVariant> element = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!element)
                return std::nullopt;
            list.append(std::move(*element));
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            plist_t item = nullptr;
            // The key out-parameter is null, so no key text is copied before the NUL check.
            plist_dict_next_item(node, iter, nullptr, &item);
            if (!item)
                break;
            const plist_t keyNode = plist_dict_item_get_key(item);
            if (!keyNode || keyHoldsNul(keyNode)) {
                // The iterator is freed on every exit from the loop.
                std::free(iter);
                return std::nullopt;
            }
            char* key = nullptr;
            plist_get_key_val(keyNode, &key);
            const QString name = takeText(key);
            std::optional<QVariant> value = fromNode(item, depth + 1);
            if (!value) {
                std::free(iter);
                return std::nullopt;
            }
            // If a key repeats, insert keeps the last value.
            map.insert(name, std::move(*value));
        }
        std::free(iter);
        return QVariant(map);
    }
    default:
        // Dates, UIDs and other types become an invalid QVariant instead of failing the read.
        return QVariant();
    }
}

} // namespace

std::optional<QByteArray> encodeXmlPropertyList(const PropertyListEntries& entries)
{
    const Node dict = dictionaryNode(entries);
    if (!dict)
        return std::nullopt;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict.get(), &xml, &length);
    if (!xml)
        return std::nullopt;
    QByteArray out(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return out;
}

std::optional<QVariantMap> decodePropertyListDictionary(const QByteArray& bytes)
{
    // An empty input is refused, and the size must fit the uint32_t length that plist_from_memory
    // takes.
    if (bytes.isEmpty() || bytes.size() > qsizetype(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &parsed);
    // Node takes the parsed tree, so it is freed on every return below.
    const Node root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    std::optional<QVariant> value = fromNode(root.get(), 0);
    if (!value)
        return std::nullopt;
    // The root was checked to be a dictionary, so the value is a QVariantMap here.
    return value->toMap();
}

} // namespace vostrel
