/*
 * Answers bus calls at one object path for the adaptor children of a target object, registered as
 * a virtual object. The constructor collects each adaptor that names a D-Bus interface, and serve
 * and withdraw register and unregister the path. handleMessage sends Properties calls to
 * answerProperties. Once answerGetAllAfterTheBus has been called, GetAll waits for a GetNameOwner
 * round trip first. Any other call goes to the adaptor slot whose name and signature match, and a
 * slot or property write can call refuseCall while it runs to turn the reply into an error.
 */
#include "shell/DBusObject.h"

#include "shell/PendingDBusCall.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMetaMethod>
#include <QMetaProperty>

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

constexpr auto kPropertiesInterface = "org.freedesktop.DBus.Properties"_L1;

// Every property an adaptor declares, read through its getter.
QVariantMap readProperties(const QObject& adaptor) {
    QVariantMap values;
    const QMetaObject* meta = adaptor.metaObject();
    // Starting at the base adaptor's property count skips inherited ones such as objectName,
    // leaving only those the adaptor declares.
    for (int i = QDBusAbstractAdaptor::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        values.insert(QString::fromLatin1(property.name()), property.read(&adaptor));
    }
    return values;
}

// The value a slot's parameter of `type` takes from an argument as QtDBus delivered it: containers and
// structures arrive unread (QDBusArgument).
std::optional<QVariant> parameterValue(const QVariant& argument, QMetaType type) {
    // An exact type passes through; a QDBusArgument is demarshalled into a fresh value of the
    // wanted type; anything else, such as an int for a string parameter, gives nothing, which
    // callers treat as a mismatch.
    if (argument.metaType() == type) {
        return argument;
    }
    if (argument.metaType() == QMetaType::fromType<QDBusArgument>()) {
        QVariant value(type);
        if (QDBusMetaType::demarshall(argument.value<QDBusArgument>(), type, value.data())) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

DBusObject::DBusObject(QDBusConnection bus, QString path, QObject& target)
    : bus_(std::move(bus)), path_(std::move(path)), target_(target) {
    // Only direct children that are adaptors and carry a "D-Bus Interface" class info are served,
    // in child order, which is the order an interface-less call tries them; introspection XML is
    // optional.
    for (QObject* child : target.children()) {
        auto* adaptor = qobject_cast<QDBusAbstractAdaptor*>(child);
        if (adaptor == nullptr) {
            continue;
        }
        const QMetaObject* meta = adaptor->metaObject();
        const int name = meta->indexOfClassInfo("D-Bus Interface");
        const int introspection = meta->indexOfClassInfo("D-Bus Introspection");
        if (name < 0) {
            continue;
        }
        interfaces_.append(
            {.name = QString::fromLatin1(meta->classInfo(name).value()),
             .adaptor = adaptor,
             .introspection =
                 introspection < 0 ? QString() : QString::fromUtf8(meta->classInfo(introspection).value())});
    }
}

DBusObject::~DBusObject() {
    replies_.reset();
    withdraw();
}

bool DBusObject::serve() {
    if (!served_) {
        // Registration is tried only while not served, so a failed attempt is tried again on the
        // next call.
        served_ = bus_.registerVirtualObject(path_, this);
    }
    return served_;
}

void DBusObject::withdraw() {
    if (served_) {
        bus_.unregisterObject(path_);
        served_ = false;
    }
}

// From now on every GetAll waits for a GetNameOwner call on this name to return before it is
// answered.
void DBusObject::answerGetAllAfterTheBus(Executor& executor, QString name) {
    ownName_ = std::move(name);
    replies_ = std::make_unique<JobScope>(executor);
}

void DBusObject::setProperties(const QVariantMap& values) {
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        // Each key is converted to Latin-1 and set as a property on the target itself, not on an
        // adaptor.
        target_.setProperty(value.key().toLatin1().constData(), value.value());
    }
}

void DBusObject::refuseCall(QDBusError::ErrorType type, const QString& message) {
    // A later refusal replaces an earlier one; call and answerSet clear it before invoking and
    // read it back afterwards.
    refusal_.emplace(type, message);
}

void DBusObject::emitSignal(QLatin1StringView interface, const QString& name,
                            const QVariantList& arguments) const {
    // The signal has no destination, so it goes to every listener on the bus, sent from path_.
    QDBusMessage signal = QDBusMessage::createSignal(path_, QString(interface), name);
    signal.setArguments(arguments);
    bus_.send(signal);
}

// The path argument is ignored: the one served path gets every adaptor's XML concatenated.
QString DBusObject::introspect(const QString& /*path*/) const {
    QString xml;
    for (const auto& interface : interfaces_) {
        xml += interface.introspection;
    }
    return xml;
}

const DBusObject::Interface* DBusObject::find(const QString& interface) const {
    for (const auto& candidate : interfaces_) {
        if (candidate.name == interface) {
            return &candidate;
        }
    }
    return nullptr;
}

bool DBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage) {
        return false;
    }
    const QString interface = message.interface();
    if (interface == kPropertiesInterface) {
        if (replies_ && message.member() == u"GetAll"_s) {
            replies_->spawn(answerAfterTheBus(*this, message, connection));
        } else {
            connection.send(answerProperties(message));
        }
        return true;
    }
    // Returning false leaves the message to QtDBus.
    if (interface.startsWith(u"org.freedesktop.DBus."_s)) {
        return false; // Introspectable and Peer: QtDBus answers them, from introspect()
    }
    // A named interface must belong to an adaptor; a call without one is tried on every interface
    // in order, and the first that answers wins.
    if (!interface.isEmpty() && find(interface) == nullptr) {
        connection.send(message.createErrorReply(QDBusError::UnknownInterface, interface));
        return true;
    }
    bool wrongArguments = false;
    for (const auto& candidate : interfaces_) {
        if (!interface.isEmpty() && candidate.name != interface) {
            continue;
        }
        switch (call(*candidate.adaptor, message, connection)) {
        case CallOutcome::answered:
            return true;
        case CallOutcome::wrongArguments:
            wrongArguments = true;
            break;
        case CallOutcome::noSuchMethod:
            break;
        }
    }
    // If any adaptor had a slot of that name whose arguments did not fit, InvalidArgs with the
    // message's signature is sent; otherwise UnknownMethod.
    connection.send(wrongArguments ? message.createErrorReply(QDBusError::InvalidArgs, message.signature())
                                   : message.createErrorReply(QDBusError::UnknownMethod, message.member()));
    return true;
}

// Scans only the slots the adaptor subclass declares with this name, trying overloads in order.
// The first whose in-parameters take all arguments exactly and whose D-Bus signature equals the
// message's is invoked; a name match that fails leaves wrongArguments.
DBusObject::CallOutcome DBusObject::call(QObject& adaptor, const QDBusMessage& message,
                                         const QDBusConnection& connection) {
    const QMetaObject* meta = adaptor.metaObject();
    const QByteArray member = message.member().toLatin1();
    CallOutcome outcome = CallOutcome::noSuchMethod;
    for (int index = QDBusAbstractAdaptor::staticMetaObject.methodCount(); index < meta->methodCount();
         ++index) {
        const QMetaMethod method = meta->method(index);
        if (method.methodType() != QMetaMethod::Slot || method.name() != member) {
            continue;
        }
        outcome = CallOutcome::wrongArguments;
        // Parameters by non-const reference are the method's further results, as the generator writes them.
        const QList<QByteArray> typeNames = method.parameterTypes();
        constexpr qsizetype maxParameters = 10;
        // Arguments sit in fixed arrays of 10, so a slot with more parameters is never matched.
        if (typeNames.size() > maxParameters) {
            continue;
        }
        const QVariantList arguments = message.arguments();
        std::array<QVariant, maxParameters> values;
        std::array<bool, maxParameters> isResult{};
        qsizetype next = 0;
        QString signature;
        bool fits = true;
        for (qsizetype i = 0; i < typeNames.size() && fits; ++i) {
            QByteArray name = typeNames.at(i);
            isResult.at(i) = name.endsWith('&');
            if (isResult.at(i)) {
                name.chop(1);
            }
            const QMetaType type = QMetaType::fromName(name);
            if (isResult.at(i)) {
                // An out-parameter gets a default value of its type and consumes no argument.
                values.at(i) = QVariant(type);
                continue;
            }
            const char* dbusType = QDBusMetaType::typeToSignature(type);
            // A type with no D-Bus signature adds "?", so the signature comparison below cannot
            // succeed.
            signature += QString::fromLatin1(dbusType == nullptr ? "?" : dbusType);
            const auto value =
                next < arguments.size() ? parameterValue(arguments.at(next++), type) : std::nullopt;
            fits = value.has_value();
            if (fits) {
                values.at(i) = *value;
            }
        }
        if (!fits || next != arguments.size() || signature != message.signature()) {
            continue;
        }
        QVariant result = method.returnMetaType() == QMetaType::fromType<void>()
                              ? QVariant()
                              : QVariant(method.returnMetaType());
        std::array<void*, maxParameters + 1> pointers{};
        // The metacall convention: slot 0 holds the return value or null for void, then one
        // pointer per parameter in order.
        pointers[0] = result.isValid() ? result.data() : nullptr;
        for (qsizetype i = 0; i < typeNames.size(); ++i) {
            pointers.at(i + 1) = values.at(i).data();
        }
        refusal_.reset();
        QMetaObject::metacall(&adaptor, QMetaObject::InvokeMetaMethod, index, pointers.data());
        if (refusal_) {
            connection.send(message.createErrorReply(refusal_->first, refusal_->second));
            refusal_.reset();
            return CallOutcome::answered;
        }
        QVariantList results;
        if (result.isValid()) {
            results.append(result);
        }
        // The reply lists the return value first, then out-parameters in declaration order:
        // GetLayout answers with its revision and then the layout item.
        for (qsizetype i = 0; i < typeNames.size(); ++i) {
            if (isResult.at(i)) {
                results.append(values.at(i));
            }
        }
        connection.send(message.createReply(results));
        return CallOutcome::answered;
    }
    return outcome;
}

QDBusMessage DBusObject::answerProperties(const QDBusMessage& message) {
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    // Each method is accepted only with its exact signature; a known name with another signature
    // gets InvalidArgs, and any other name UnknownMethod.
    const bool get = member == u"Get"_s && message.signature() == u"ss"_s;
    const bool getAll = member == u"GetAll"_s && message.signature() == u"s"_s;
    const bool set = member == u"Set"_s && message.signature() == u"ssv"_s;
    if (!get && !getAll && !set) {
        return member == u"Get"_s || member == u"GetAll"_s || member == u"Set"_s
                   ? message.createErrorReply(QDBusError::InvalidArgs, message.signature())
                   : message.createErrorReply(QDBusError::UnknownMethod, member);
    }
    // No interface named means any of them.
    const QString interface = arguments.at(0).toString();
    QList<const Interface*> asked;
    for (const auto& candidate : interfaces_) {
        if (interface.isEmpty() || candidate.name == interface) {
            asked.append(&candidate);
        }
    }
    if (asked.isEmpty()) {
        return message.createErrorReply(QDBusError::UnknownInterface, interface);
    }
    if (getAll) {
        QVariantMap values;
        for (const Interface* each : asked) {
            // With no interface named, GetAll merges every adaptor's properties, and a later
            // adaptor's value replaces an earlier one of the same name.
            values.insert(readProperties(*each->adaptor));
        }
        return message.createReply(QVariant(values));
    }
    const QString name = arguments.at(1).toString();
    for (const Interface* each : asked) {
        const int index = each->adaptor->metaObject()->indexOfProperty(name.toLatin1().constData());
        // Unknown names give -1 and inherited ones a low index; both are skipped and the next
        // interface tried.
        if (index <
            QDBusAbstractAdaptor::staticMetaObject.propertyCount()) { // objectName is no property here
            continue;
        }
        const QMetaProperty property = each->adaptor->metaObject()->property(index);
        if (set) {
            return answerSet(message, property);
        }
        const QVariant value = property.read(each->adaptor);
        // Get answers with the value wrapped in a variant, as the v its signature needs.
        return message.createReply(QVariant::fromValue(QDBusVariant(value)));
    }
    return message.createErrorReply(QDBusError::UnknownProperty, name);
}

QDBusMessage DBusObject::answerSet(const QDBusMessage& message, const QMetaProperty& property) {
    const QString name = QString::fromLatin1(property.name());
    // A write needs both a writable property and an onWrite_ handler, and goes to the handler with
    // the converted value, not to the property's setter.
    if (!property.isWritable() || !onWrite_) {
        return message.createErrorReply(QDBusError::PropertyReadOnly, name + u" is read-only"_s);
    }
    // The value arrives inside a variant; it is unwrapped and converted to the property's type,
    // and a mismatch names the signature expected.
    const auto value =
        parameterValue(message.arguments().at(2).value<QDBusVariant>().variant(), property.metaType());
    if (!value) {
        return message.createErrorReply(
            QDBusError::InvalidArgs,
            name + u" takes "_s + QString::fromLatin1(QDBusMetaType::typeToSignature(property.metaType())));
    }
    refusal_.reset();
    onWrite_(name, *value);
    if (refusal_) {
        // Taking the refusal out also clears it for the next call.
        auto [type, text] = *std::exchange(refusal_, std::nullopt);
        return message.createErrorReply(type, text);
    }
    return message.createReply();
}

// Message and connection are held by value so they outlive handleMessage. The GetNameOwner answer
// is not read, only awaited, and the reply then reads the properties as they are at that point.
Task<void> DBusObject::answerAfterTheBus(DBusObject& self, QDBusMessage message, QDBusConnection connection) {
    QDBusMessage ask = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                      u"org.freedesktop.DBus"_s, u"GetNameOwner"_s);
    ask.setArguments({self.ownName_});
    co_await awaitReply(connection.asyncCall(ask));
    connection.send(self.answerProperties(message));
}

} // namespace tessary
