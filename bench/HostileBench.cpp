// Crafted documents, as any device on the network could send in answer to a search or a request, each at
// 1 MiB and 8 MiB (the transport takes up to 8 MiB): every read must end, parsed or refused, in time and
// memory that grow linearly with the input. Per shape: CPU time per read, `heap_x` (the heap's high-water
// mark during one read over the document's UTF-8 size) and the outcome. `Yardstick` encodes a document of the
// same size to UTF-8, which every read does first, so times can be read as multiples of it.
#include "SonosKit/Discovery.h"
#include "SonosKit/Favorites.h"
#include "SonosKit/SOAPValue.h"
#include "SonosKit/Topology.h"
#include "bench/GeneratedDocuments.h"
#include "bench/HeapPeak.h"

#include <QLoggingCategory>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

constexpr qsizetype kMiB = 1 << 20;

// A refused description is logged at debug level; a line per read would be measured along with it.
[[maybe_unused]] const bool kQuiet = [] {
    QLoggingCategory::setFilterRules(u"*.debug=false"_s);
    return true;
}();

struct Outcome {
    bool parsed = false;
    qsizetype count = 0; // members, favorites, characters or fields read
};

struct Shape {
    const char* name;
    QString (*document)(qsizetype bytes);
    Outcome (*read)(const QString& document);
    qsizetype parsedUpTo; // MiB; larger documents of the shape are refused
};

// `unit` repeated until the whole reaches `bytes` with `before` and `after` around it.
QString filled(const QString& before, const QString& unit, const QString& after, qsizetype bytes) {
    const qsizetype fixed = before.toUtf8().size() + after.toUtf8().size();
    const qsizetype count = std::max<qsizetype>(1, (bytes - fixed) / unit.toUtf8().size());
    return before + unit.repeated(count) + after;
}

const QString kMember =
    uR"(<ZoneGroupMember UUID="RINCON_A" Location="http://10.0.0.1:1400/xml/device_description.xml" ZoneName="A")"_s;

Outcome readTopology(const QString& document) {
    const auto topology = Topology::parse(document);
    Outcome outcome{topology.hasValue(), 0};
    for (const ZoneGroup& group : topology ? topology.value().groups : QList<ZoneGroup>()) {
        outcome.count += group.members.size();
    }
    return outcome;
}

Outcome readFavorites(const QString& document) {
    const auto favorites = DIDL::favorites(document);
    return {favorites.hasValue(), favorites ? favorites.value().size() : 0};
}

Outcome readZoneGroupStateReply(const QString& document) {
    const std::optional<QString> value = soapValue(document, u"ZoneGroupState");
    return {value.has_value(), value ? value->size() : 0};
}

Outcome readDescription(const QString& document) {
    const std::optional<SonosDevice> device =
        Discovery::device(document.toUtf8(), QUrl(u"http://10.0.0.1:1400/xml/device_description.xml"_s));
    return {device.has_value(), device ? device->roomName.size() : 0};
}

// Groups inside groups, each with a member: read literally, every enclosing end recorded the members again.
QString nestedGroups(qsizetype bytes) {
    const QString unit = uR"(<ZoneGroup Coordinator="RINCON_A">)"_s + kMember + u"/>"_s;
    const qsizetype count = bytes / (unit.size() + 12);
    return u"<ZoneGroups>"_s + unit.repeated(count) + u"</ZoneGroup>"_s.repeated(count) + u"</ZoneGroups>"_s;
}

QString attributesInOneTag(qsizetype bytes) {
    QString attributes;
    for (qsizetype i = 0; attributes.size() < bytes - 200; ++i) {
        attributes += u" a"_s + QString::number(i) + u"=\"1\""_s;
    }
    return u"<ZoneGroups><ZoneGroup>"_s + kMember + attributes + u"/></ZoneGroup></ZoneGroups>"_s;
}

// An internal DTD that declares default attributes for every member, and members.
QString declaredDefaults(qsizetype bytes) {
    QString declarations = u"<!DOCTYPE ZoneGroups [<!ATTLIST ZoneGroupMember"_s;
    for (qsizetype i = 0; declarations.size() < bytes / 2; ++i) {
        declarations += u" d"_s + QString::number(i) + u" CDATA \"x\""_s;
    }
    declarations += u">]><ZoneGroups><ZoneGroup>"_s;
    return filled(declarations, kMember + u"/>"_s, u"</ZoneGroup></ZoneGroups>"_s, bytes);
}

// Nested entities that expand a thousand million times, in a document padded to size.
QString entityExpansion(qsizetype bytes) {
    QString declarations = u"<!DOCTYPE DIDL-Lite [<!ENTITY l0 \"lol\">"_s;
    for (int level = 1; level <= 9; ++level) {
        const QString previous = u"&l"_s + QString::number(level - 1) + u';';
        declarations +=
            u"<!ENTITY l"_s + QString::number(level) + u" \""_s + previous.repeated(10) + u"\">"_s;
    }
    return filled(declarations + u"]><DIDL-Lite><item><dc:title>&l9;"_s, u"padding "_s,
                  u"</dc:title></item></DIDL-Lite>"_s, bytes);
}

QString deepNesting(qsizetype bytes) {
    const qsizetype depth = bytes / 13;
    return u"<item>"_s.repeated(depth) + u"</item>"_s.repeated(depth);
}

QString oneLargeGroup(qsizetype bytes) {
    return filled(uR"(<ZoneGroups><ZoneGroup Coordinator="RINCON_A">)"_s, kMember + u"/>"_s,
                  u"</ZoneGroup></ZoneGroups>"_s, bytes);
}

QString manyFavorites(qsizetype bytes) {
    const qsizetype perFavorite = favoritesResult(100).toUtf8().size() / 100;
    return favoritesResult(static_cast<int>(bytes / perFavorite));
}

// A reply whose state is a large household, escaped as speakers send it: text made of references.
QString escapedState(qsizetype bytes) {
    const QString state = filled(u"<ZoneGroups><ZoneGroup>"_s, kMember + u"/>"_s,
                                 u"</ZoneGroup></ZoneGroups>"_s, bytes * 10 / 13);
    return uR"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><u:GetZoneGroupStateResponse xmlns:u="urn:schemas-upnp-org:service:ZoneGroupTopology:1"><ZoneGroupState>)"_s +
           state.toHtmlEscaped() + u"</ZoneGroupState></u:GetZoneGroupStateResponse></s:Body></s:Envelope>"_s;
}

// A description whose device holds a sea of empty elements before its room name.
QString manyElements(qsizetype bytes) {
    return filled(u"<root><device>"_s, u"<x/>"_s,
                  u"<roomName>Den</roomName><UDN>uuid:A</UDN></device></root>"_s, bytes);
}

QString longName(qsizetype bytes) {
    return u"<DIDL-Lite><dc:"_s + QString(bytes - 30, u'n') + u"/></DIDL-Lite>"_s;
}

const Shape kShapes[] = {
    {"nested_groups", nestedGroups, readTopology, 0},
    {"attributes_in_one_tag", attributesInOneTag, readTopology, 0},
    {"declared_defaults", declaredDefaults, readTopology, 0},
    {"entity_expansion", entityExpansion, readFavorites, 0},
    {"deep_nesting", deepNesting, readFavorites, 0},
    {"one_large_group", oneLargeGroup, readTopology, 1},
    {"many_favorites", manyFavorites, readFavorites, 1},
    {"escaped_state", escapedState, readZoneGroupStateReply, 8},
    {"many_elements", manyElements, readDescription, 1},
    {"long_name", longName, readFavorites, 0},
};

void Hostile(benchmark::State& state, const Shape& shape) {
    const QString document = shape.document(state.range(0) * kMiB);
    const qsizetype bytes = document.toUtf8().size();

    resetHeapPeak();
    const Outcome outcome = shape.read(document);
    const auto heap = static_cast<double>(heapPeakSinceReset());
    if (outcome.parsed != (state.range(0) <= shape.parsedUpTo)) {
        state.SkipWithError(outcome.parsed ? "parsed, but should be refused" : "refused, but should parse");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(shape.read(document));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["heap_x"] = heap / static_cast<double>(bytes);
    state.counters["count"] = static_cast<double>(outcome.count);
}

void Yardstick(benchmark::State& state) {
    const QString document = escapedState(state.range(0) * kMiB);
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.toUtf8());
    }
    state.SetBytesProcessed(state.iterations() * document.toUtf8().size());
}
BENCHMARK(Yardstick)->ArgName("MiB")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool kRegistered = [] {
    for (const Shape& shape : kShapes) {
        benchmark::RegisterBenchmark((u"Hostile/"_s + QLatin1StringView(shape.name)).toStdString().c_str(),
                                     Hostile, shape)
            ->ArgName("MiB")
            ->Arg(1)
            ->Arg(8)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
} // namespace tessary
