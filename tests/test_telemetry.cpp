#include "Files.h"
#include "fakes/Broker.h"
#include "fakes/Fifo.h"
#include "fakes/SimProcess.h"
#include "fakes/WaitUntil.h"
#include "protocol/Reading.h"
#include "telemetry/MetricsServer.h"
#include "telemetry/MqttPublisher.h"
#include "telemetry/PublishQueue.h"
#include "telemetry/Quantities.h"
#include "telemetry/StateJson.h"
#include "telemetry/TelemetryOptions.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using pm::Field;

// A panel whose texts are the reading's, in the order of Field.
pm::Panel panelOf(const QStringList& texts) {
    pm::Panel panel;
    for (int f = 0; f < pm::kFieldCount; ++f)
        panel.setText(Field(f), texts[f]);
    return panel;
}

const QStringList kTexts = {"1,234.5", "229.9", "5.000", "4.98",  "1.042", "0.9",
                            "0.486",   "0.5",   "1.15",  "1.1",   "0.906", "0.839",
                            "120.0°",  "120°",  "25.0°", "25.2°", "50.00"};

// The values of a state message as written, in the order of Field.
QStringList stateValues(const QByteArray& json) {
    QStringList values;
    for (int f = 0; f < pm::kFieldCount; ++f)
        for (const pm::Quantity& q : pm::kQuantities)
            if (q.field == Field(f)) {
                const QRegularExpression re(QStringLiteral("\"%1\": ([^,}]+)").arg(q.key));
                values << re.match(QString::fromUtf8(json)).captured(1);
            }
    return values;
}

QDateTime stateTime(const QByteArray& json) {
    return QDateTime::fromString(
        QJsonDocument::fromJson(json).object().value(QStringLiteral("time")).toString(),
        Qt::ISODate);
}

TEST(TelemetryText, StateMessageIsThePanelsTextsAsJsonNumbers) {
    const QDateTime time(QDate(2026, 12, 7), QTime(19, 10, 11), Qt::OffsetFromUTC, 5 * 3600 + 1800);
    const QByteArray json = pm::stateJson(time, panelOf(kTexts));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_EQ(object.size(), 18);
    EXPECT_EQ(object.value("time").toString(), "2026-12-07T19:10:11.000+05:30");
    // Each to its last shown digit: no separators, no degree sign, trailing zeros kept.
    EXPECT_EQ(stateValues(json), QStringList({"1234.5", "229.9", "5.000", "4.98", "1.042", "0.9",
                                              "0.486", "0.5", "1.15", "1.1", "0.906", "0.839",
                                              "120.0", "120", "25.0", "25.2", "50.00"}));
    EXPECT_EQ(pm::isoTimeWithOffset(time.toUTC()), "2026-12-07T13:40:11.000+00:00");
    // Two readings in one second stay two.
    EXPECT_EQ(pm::isoTimeWithOffset(time.toUTC().addMSecs(7)), "2026-12-07T13:40:11.007+00:00");
    for (const char* text : {"----", "", "01.5", "1.", ".5", "-"})
        EXPECT_EQ(pm::jsonNumber(QString::fromLatin1(text)), "null") << text;
    EXPECT_EQ(pm::jsonNumber("-0.50"), "-0.50");
}

TEST(TelemetryOptions, BrokerUrlsMetricsAddressesAndIds) {
    QString error;
    const auto tls = pm::parseMqttUrl("mqtts://broker.example:8884/plant/bay3/", &error);
    ASSERT_TRUE(tls) << error.toStdString();
    EXPECT_TRUE(tls->tls);
    EXPECT_EQ(tls->port, 8884);
    EXPECT_EQ(tls->prefix, "plant/bay3");
    EXPECT_EQ(pm::parseMqttUrl("mqtt://broker/p", &error)->port, pm::kMqttPort);
    EXPECT_EQ(pm::parseMqttUrl("mqtts://broker/p", &error)->port, pm::kMqttTlsPort);
    for (const char* bad : {"http://broker/p", "mqtt://broker", "mqtt://broker/", "mqtt:///p",
                            "mqtt://u:secret@broker/p", "mqtt://broker/a/#", "mqtt://broker/a+b",
                            "mqtt://broker:0/p", "mqtt://broker:99999/p", "mqtt://broker/p?x=1"})
        EXPECT_FALSE(pm::parseMqttUrl(QString::fromLatin1(bad), &error)) << bad;

    EXPECT_EQ(pm::parseMetricsAddress("39100", &error)->address, QHostAddress::LocalHost);
    EXPECT_EQ(pm::parseMetricsAddress("0.0.0.0:39100", &error)->port, 39100);
    EXPECT_EQ(pm::parseMetricsAddress("[::1]:39100", &error)->address, QHostAddress("::1"));
    for (const char* bad : {"", "host:", "nohost:39100", "1.2.3.4:65536", ":39100", "39100x"})
        EXPECT_FALSE(pm::parseMetricsAddress(QString::fromLatin1(bad), &error)) << bad;

    EXPECT_EQ(pm::defaultMqttId("benchpc", "ports/ttyUSB0"), "benchpc-ttyUSB0");
    EXPECT_EQ(pm::defaultMqttId("bench.local", "/tmp/meter one"), "bench_local-meter_one");
    EXPECT_FALSE(pm::isValidMqttId("bay/3"));
}

TEST(PublishQueue, KeepsTheNewestReadingsAndCountsTheOldestDropped) {
    pm::PublishQueue queue(3);
    for (int k = 1; k <= 5; ++k)
        queue.push(QByteArray::number(k));
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue.takeDropped(), 2u);
    EXPECT_EQ(queue.takeDropped(), 0u);
    EXPECT_EQ(queue.nextToSend(), "3");
}

TEST(PublishQueue, ReadingsInFlightWhenTheConnectionIsLostAreSentAgainInOrder) {
    pm::PublishQueue queue;
    for (int k = 1; k <= 3; ++k) {
        queue.push(QByteArray::number(k));
        queue.sent(100 + k);
    }
    queue.acknowledged(101);
    queue.acknowledged(103); // acknowledged, but behind one still in flight
    queue.acknowledged(7);   // unknown: ignored
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_FALSE(queue.nextToSend());
    queue.connectionLost();
    EXPECT_EQ(queue.nextToSend(), "2");
    queue.sent(1);
    EXPECT_EQ(queue.nextToSend(), "3");
    queue.sent(2);
    queue.acknowledged(1);
    queue.acknowledged(2);
    EXPECT_TRUE(queue.empty());
}

TEST(PublishQueue, AReadingPushedOutWhileInFlightFreesItsPlace) {
    pm::PublishQueue queue(3);
    for (int k = 1; k <= 3; ++k) {
        queue.push(QByteArray::number(k));
        queue.sent(k);
    }
    EXPECT_EQ(queue.inFlight(), 3u);
    queue.push("4"); // a day-long outage's worth: the oldest, in flight, goes
    EXPECT_EQ(queue.takeDropped(), 1u);
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue.inFlight(), 2u) << "its place in flight is free again";
    EXPECT_EQ(queue.nextToSend(), "4");
    queue.sent(4);
    queue.acknowledged(1); // the one pushed out: nothing else leaves
    EXPECT_EQ(queue.size(), 3u);
    for (int mid : {2, 3, 4})
        queue.acknowledged(mid);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.inFlight(), 0u);
}

TEST(Metrics, LeavesOutWhatWasNotReadAndGivesPowersInWatts) {
    pm::MetricsState state;
    const QByteArray empty = pm::metricsText(state);
    EXPECT_FALSE(empty.contains("phasemeter_voltage_volts"));
    EXPECT_FALSE(empty.contains("last_reading"));
    EXPECT_TRUE(empty.contains("phasemeter_meter_up 0\n"));
    EXPECT_TRUE(empty.contains("phasemeter_readings_total 0\n"));

    QStringList texts = kTexts;
    texts[int(Field::U2)] = "----"; // a text that is no number is left out too
    state.liveReading(QDateTime::fromMSecsSinceEpoch(1796670611500), panelOf(texts));
    state.setMeterUp(true);
    const QByteArray page = pm::metricsText(state);
    for (const char* line :
         {"# TYPE phasemeter_voltage_volts gauge\n",
          "phasemeter_voltage_volts{channel=\"1\"} 1234.5\n",
          "phasemeter_active_power_watts{channel=\"1\"} 1042\n",
          "phasemeter_reactive_power_vars{channel=\"2\"} 500\n",
          "phasemeter_apparent_power_voltamperes{channel=\"1\"} 1150\n",
          "phasemeter_phase_angle_degrees{pair=\"U2I2\"} 25.2\n", "phasemeter_frequency_hertz 50\n",
          "phasemeter_power_factor{channel=\"2\"} 0.839\n", "phasemeter_meter_up 1\n",
          "# TYPE phasemeter_readings_total counter\n", "phasemeter_readings_total 1\n",
          "phasemeter_last_reading_timestamp_seconds 1796670611.5\n"})
        EXPECT_TRUE(page.contains(line)) << line << "\n" << page.toStdString();
    EXPECT_FALSE(page.contains("channel=\"2\"} 0\n") && page.contains("volts{channel=\"2\"}"));
}

struct Scrape {
    int status = 0;
    QByteArray body;
};

Scrape scrape(QNetworkAccessManager& net, const QString& url) {
    QNetworkReply* reply = net.get(QNetworkRequest(QUrl(url)));
    waitUntil([reply] { return reply->isFinished(); }, 10000);
    Scrape s{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return s;
}

TEST(Metrics, ServedOverLoopbackAtMetricsOnlyAndPassingPromtool) {
    pm::MetricsServer server;
    QString error;
    const quint16 port = server.listen({}, &error);
    ASSERT_NE(port, 0) << error.toStdString();
    server.state().liveReading(QDateTime::currentDateTime(), panelOf(kTexts));
    server.state().setMeterUp(true);
    QNetworkAccessManager net;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const Scrape page = scrape(net, base + "/metrics");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, pm::metricsText(server.state()));
    EXPECT_EQ(scrape(net, base + "/").status, 404);
    EXPECT_EQ(scrape(net, base + "/metrics/x").status, 404);

    // A second server cannot take the same port: said, not thrown.
    pm::MetricsServer other;
    pm::MetricsSettings taken;
    taken.port = port;
    EXPECT_EQ(other.listen(taken, &error), 0);
    EXPECT_TRUE(error.contains(QString::number(port))) << error.toStdString();

    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty())
        GTEST_SKIP()
            << "promtool (Debian prometheus) is not installed: the format check is skipped";
    QProcess check;
    check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    check.write(page.body);
    check.closeWriteChannel();
    ASSERT_TRUE(check.waitForFinished(20000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                   << check.readAllStandardError().toStdString();
}

// A client that says exactly what it is told to, and collects the answer until the server closes.
struct RawClient {
    QTcpSocket socket;
    QByteArray answer;
    explicit RawClient(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { answer += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    QByteArray ask(const QByteArray& request) {
        socket.write(request);
        waitUntil([this] { return closed(); }, 10000);
        return answer + socket.readAll();
    }
};

TEST(Metrics, ABodyPastSixtyFourKibIsRefusedUnreadAndOthersAreReadPast) {
    pm::MetricsServer server;
    QString error;
    const quint16 port = server.listen({}, &error);
    ASSERT_NE(port, 0) << error.toStdString();
    {
        RawClient big(port);
        const QByteArray answer =
            big.ask("POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n" +
                    QByteArray(1 << 20, 'x'));
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 413 ")) << answer.left(80).toStdString();
    }
    const std::pair<QByteArray, QByteArray> asked[] = {
        {"GET /metrics HTTP/1.1\r\nContent-Length: 65536\r\n\r\n" + QByteArray(65536, 'x'),
         "HTTP/1.1 200 "},
        {"POST /metrics HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 405 "},
        {"POST /metrics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 411 "},
        {"GET /metrics HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400 "},
        {"GET /metrics?x=1 HTTP/1.0\r\n\r\n", "HTTP/1.1 200 "},
        {"HEAD /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 200 "},
        {"GET /other HTTP/1.1\r\n\r\n", "HTTP/1.1 404 "},
        {"nonsense\r\n\r\n", "HTTP/1.1 400 "},
        {"GET /metrics HTTP/1.1\r\nX: " + QByteArray(20000, 'y') + "\r\n\r\n", "HTTP/1.1 431 "},
    };
    for (const auto& [request, status] : asked) {
        RawClient client(port);
        const QByteArray answer = client.ask(request);
        EXPECT_TRUE(answer.startsWith(status))
            << request.left(40).toStdString() << " -> " << answer.left(80).toStdString();
        if (request.startsWith("HEAD")) {
            EXPECT_TRUE(answer.endsWith("\r\n\r\n")) << "no body";
        }
    }
    EXPECT_TRUE(waitUntil([&] { return server.connections() == 0; }, 10000));
}

TEST(Metrics, AHundredIdleClientsGetSixtyFourPlacesForTenSecondsAndThePageIsServedAgain) {
    pm::MetricsServer server;
    auto now = std::make_shared<qint64>(0);
    server.setClock([now] { return *now; });
    QString error;
    const quint16 port = server.listen({}, &error);
    ASSERT_NE(port, 0) << error.toStdString();
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int k = 0; k < 100; ++k)
        idle.push_back(std::make_unique<RawClient>(port));
    auto refused = [&] {
        return std::count_if(idle.begin(), idle.end(), [](const auto& c) { return c->closed(); });
    };
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 64 && refused() == 36; }, 15000))
        << server.connections() << " open, " << refused() << " refused";
    *now += pm::MetricsServer::kLongestConnectionMsecs - 1;
    server.closeExpired();
    EXPECT_EQ(server.connections(), 64u);
    *now += 1;
    server.closeExpired();
    EXPECT_EQ(server.connections(), 0u);
    EXPECT_TRUE(waitUntil([&] { return refused() == 100; }, 10000));
    QNetworkAccessManager net;
    EXPECT_EQ(scrape(net, QStringLiteral("http://127.0.0.1:%1/metrics").arg(port)).status, 200);
}

// User and system CPU time of a process, in seconds.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // After the command name in parentheses: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

TEST(Metrics, OutOfDescriptorsTheToolWaitsRatherThanSpinsAndServesAgainWhenClientsLeave) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens a pipe to check each member call; with every descriptor
    // taken it cannot, and reports the tool's calls as calls on no object. The plain build runs it.
    GTEST_SKIP() << "needs descriptors the sanitizers' runtime takes";
#endif
    SimProcess sim;
    ASSERT_TRUE(sim.ok());
    QProcess cli;
    // A few descriptors more than the tool needs for itself; the limit is the child's alone.
    cli.setChildProcessModifier([] {
        const rlimit few{16, 16};
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    cli.start(cliProgram(), {"live", "--port", sim.device(), "--format", "csv", "--metrics", "0"});
    QString err;
    ASSERT_TRUE(waitUntil(
        [&] {
            err += QString::fromLocal8Bit(cli.readAllStandardError());
            return err.contains("/metrics.");
        },
        10000))
        << err.toStdString();
    const QString url = QRegularExpression("(http://\\S+/metrics)").match(err).captured(1);
    const quint16 port = quint16(url.section(':', 2).section('/', 0, 0).toUInt());
    // Linked first: the meter's port takes a descriptor too.
    ASSERT_TRUE(waitUntil([&] { return cli.readAllStandardOutput().contains("\n20"); }, 10000));
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int k = 0; k < 40; ++k)
        clients.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(clients.begin(), clients.end(), [](const auto& c) {
                return c->socket.state() == QAbstractSocket::ConnectedState;
            });
        },
        10000));
    // Connections wait in the system's queue that the tool cannot take: it must not try again
    // and again meanwhile.
    const double before = cpuSeconds(cli.processId());
    waitUntil([] { return false; }, 3000);
    const double used = cpuSeconds(cli.processId()) - before;
    EXPECT_LT(used, 0.5) << "seconds of CPU in 3 s";
    ASSERT_EQ(cli.state(), QProcess::Running)
        << err.toStdString() << cli.readAllStandardError().toStdString() << " exit "
        << cli.exitCode() << " status " << int(cli.exitStatus());
    clients.clear();
    QNetworkAccessManager net;
    EXPECT_TRUE(waitUntil([&] { return scrape(net, url).status == 200; }, 15000));
    cli.terminate();
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 0) << err.toStdString();
}

// The tool logging to a CSV file and publishing to the broker, on a simulated meter.
struct LiveTool {
    QTemporaryDir dir;
    SimProcess sim;
    QProcess cli;

    QString csv() const { return dir.filePath(QStringLiteral("readings.csv")); }
    void start(const QStringList& options) {
        cli.start(cliProgram(), QStringList{"live", "--port", sim.device(), "--format", "csv",
                                            "--output", csv()} +
                                    options);
    }
    // The logged rows, the header left out: the panel's texts as shown.
    QStringList rows() const {
        QStringList lines = QString::fromUtf8(readFile(csv())).split('\n', Qt::SkipEmptyParts);
        if (!lines.isEmpty())
            lines.removeFirst();
        return lines;
    }
    QString err() { return QString::fromLocal8Bit(cli.readAllStandardError()); }
    bool ended(int timeoutMs) {
        return waitUntil([this] { return cli.state() == QProcess::NotRunning; }, timeoutMs);
    }
    ~LiveTool() {
        if (cli.state() != QProcess::NotRunning) {
            cli.kill();
            cli.waitForFinished(3000);
        }
    }
};

// Each state message against the row the log has for the same reading.
void expectSameReadings(const std::vector<Subscriber::Message>& messages, const QStringList& rows) {
    ASSERT_EQ(messages.size(), size_t(rows.size()));
    for (int k = 0; k < rows.size(); ++k) {
        QStringList cells = rows[k].split(',');
        const QDateTime time = QDateTime::fromString(cells.takeFirst(), Qt::ISODate);
        // The log has the second, the message its millisecond too.
        const QDateTime sent = stateTime(messages[size_t(k)].payload);
        EXPECT_EQ(sent.addMSecs(-sent.time().msec()), time) << k;
        EXPECT_EQ(stateValues(messages[size_t(k)].payload), cells) << k;
    }
}

// QoS 1 is at least once: a reading the broker passed on just before it went away, its
// acknowledgement lost with it, is sent again on the next connection. Such repeats are taken
// out; a reading missing or out of order still shows.
std::vector<Subscriber::Message> withoutRepeats(const std::vector<Subscriber::Message>& all) {
    std::vector<Subscriber::Message> out;
    QSet<QDateTime> seen;
    for (const auto& m : all)
        if (!seen.contains(stateTime(m.payload))) {
            seen.insert(stateTime(m.payload));
            out.push_back(m);
        }
    return out;
}

std::vector<Subscriber::Message> onTopic(const std::vector<Subscriber::Message>& all,
                                         const QString& suffix) {
    std::vector<Subscriber::Message> out;
    for (const auto& m : all)
        if (m.topic.endsWith(suffix))
            out.push_back(m);
    return out;
}

TEST(MqttTool, EveryReadingArrivesOnceInOrderAsThePanelShowsIt) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    Subscriber watch(broker.port(), "plant/#", "watch-run");
    ASSERT_TRUE(watch.waitUntil([&] { return watch.subscribed(); }, 10000));
    LiveTool tool;
    ASSERT_TRUE(tool.sim.ok());
    tool.start(
        {"--count", "5", "--mqtt", broker.url("plant"), "--mqtt-id", "bay3", "--ha-discovery"});
    ASSERT_TRUE(tool.ended(30000));
    EXPECT_EQ(tool.cli.exitCode(), 0) << tool.err().toStdString();
    ASSERT_TRUE(
        watch.waitUntil([&] { return onTopic(watch.messages, "/status").size() >= 3; }, 10000));
    expectSameReadings(onTopic(watch.messages, "plant/bay3/state"), tool.rows());
    std::vector<QByteArray> statuses;
    for (const auto& m : onTopic(watch.messages, "plant/bay3/status"))
        statuses.push_back(m.payload);
    EXPECT_EQ(statuses, (std::vector<QByteArray>{"no meter", "online", "offline"}));

    // Later subscribers find the meter described for Home Assistant, and its last status.
    Subscriber later(broker.port(), "#", "watch-later");
    ASSERT_TRUE(later.waitUntil([&] { return later.messages.size() >= 18; }, 10000));
    const auto configs = onTopic(later.messages, "/config");
    ASSERT_EQ(configs.size(), 17u);
    for (const auto& m : configs) {
        EXPECT_TRUE(m.retained);
        const QJsonObject c = QJsonDocument::fromJson(m.payload).object();
        const QString key = m.topic.section('/', 2, 2).section('_', 1);
        EXPECT_TRUE(m.topic.startsWith("homeassistant/sensor/bay3_")) << m.topic.toStdString();
        EXPECT_EQ(c.value("state_topic").toString(), "plant/bay3/state");
        EXPECT_EQ(c.value("availability_topic").toString(), "plant/bay3/status");
        EXPECT_EQ(c.value("value_template").toString(), "{{ value_json." + key + " }}");
        EXPECT_EQ(c.value("state_class").toString(), "measurement");
        EXPECT_EQ(c.value("device").toObject().value("identifiers").toArray().size(), 1);
        const bool angle = key.size() == 4; // U1U2, I1I2, U1I1, U2I2
        EXPECT_EQ(c.contains("device_class"), !angle) << key.toStdString();
    }
    const auto status = onTopic(later.messages, "/status");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_TRUE(status[0].retained);
    EXPECT_EQ(status[0].payload, "offline");
}

TEST(MqttTool, ABrokerAwayForTenSecondsLosesNothingAndTheLogGoesOn) {
    Broker broker;
    ASSERT_TRUE(broker.start());
    Subscriber watch(broker.port(), "plant/+/state", "watch-outage");
    ASSERT_TRUE(watch.waitUntil([&] { return watch.subscribed(); }, 10000));
    LiveTool tool;
    ASSERT_TRUE(tool.sim.ok());
    tool.start({"--mqtt", broker.url("plant")});
    ASSERT_TRUE(watch.waitUntil([&] { return watch.messages.size() >= 2; }, 15000));

    // Ten readings logged while the broker is away: ten seconds without it.
    broker.stop();
    const int before = int(tool.rows().size());
    ASSERT_TRUE(waitUntil([&] { return tool.rows().size() >= before + 10; }, 20000));
    ASSERT_TRUE(broker.start());
    const auto received = [&] { return withoutRepeats(watch.messages).size(); };
    ASSERT_TRUE(watch.waitUntil([&] { return received() >= size_t(before + 12); }, 40000))
        << tool.err().toStdString();
    tool.cli.terminate();
    ASSERT_TRUE(tool.ended(15000));
    EXPECT_EQ(tool.cli.exitCode(), 0);
    ASSERT_TRUE(watch.waitUntil([&] { return received() >= size_t(tool.rows().size()); }, 10000));
    expectSameReadings(withoutRepeats(watch.messages), tool.rows());
    const QString err = tool.err();
    EXPECT_TRUE(err.contains("Lost the MQTT broker")) << err.toStdString();
    EXPECT_TRUE(err.contains("Back on the MQTT broker")) << err.toStdString();
}

TEST(MqttPublisher, TheRetryPauseStartsAgainAtOneSecondAfterAGoodConnection) {
    Broker broker;
    ASSERT_TRUE(broker.start());
    pm::MqttSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = broker.port();
    settings.prefix = QStringLiteral("plant");
    settings.id = QStringLiteral("bay9");
    pm::MqttPublisher publisher(settings);
    int connections = 0;
    QStringList problems;
    publisher.onConnected = [&](const QString&) { ++connections; };
    publisher.onProblem = [&](const QString& m) { problems << m; };
    publisher.start();
    ASSERT_TRUE(waitUntil([&] { return connections == 1; }, 10000));
    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return problems.size() >= 2; }, 15000));
    EXPECT_TRUE(problems[0].startsWith("Lost the MQTT broker")) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].endsWith("trying again in 1 s.")) << problems[0].toStdString();
    EXPECT_TRUE(problems[1].endsWith("Trying again in 2 s.")) << problems[1].toStdString();
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(waitUntil([&] { return connections == 2; }, 20000));
    // A later outage starts again from the shortest pause.
    problems.clear();
    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return !problems.isEmpty(); }, 15000));
    EXPECT_TRUE(problems[0].endsWith("trying again in 1 s.")) << problems[0].toStdString();
}

TEST(MqttTool, PublishingAndMetricsOutlastTwelveSecondsOfMeterSilence) {
    Broker broker;
    ASSERT_TRUE(broker.start());
    Subscriber watch(broker.port(), "plant/bay5/#", "watch-silence");
    ASSERT_TRUE(watch.waitUntil([&] { return watch.subscribed(); }, 10000));
    QTemporaryDir tmp;
    const QString meter = tmp.filePath("meter"); // the port's name stays, the meter comes and goes
    auto sim = std::make_unique<SimProcess>(QStringList{"--link", meter});
    ASSERT_TRUE(sim->ok());
    QProcess cli;
    cli.start(cliProgram(), {"live", "--port", meter, "--format", "csv", "--mqtt",
                             broker.url("plant"), "--mqtt-id", "bay5", "--metrics", "0"});
    QString err;
    auto errSays = [&](const QString& text) {
        err += QString::fromLocal8Bit(cli.readAllStandardError());
        return err.contains(text);
    };
    ASSERT_TRUE(waitUntil([&] { return errSays("/metrics."); }, 10000)) << err.toStdString();
    const QString url = QRegularExpression("(http://\\S+/metrics)").match(err).captured(1);
    auto states = [&] { return onTopic(watch.messages, "plant/bay5/state").size(); };
    auto lastStatus = [&] {
        const auto s = onTopic(watch.messages, "plant/bay5/status");
        return s.empty() ? QByteArray() : s.back().payload;
    };
    ASSERT_TRUE(watch.waitUntil([&] { return states() >= 2; }, 15000)) << err.toStdString();
    QNetworkAccessManager net;
    EXPECT_TRUE(scrape(net, url).body.contains("phasemeter_meter_up 1"));

    sim.reset(); // switched off
    ASSERT_TRUE(watch.waitUntil([&] { return lastStatus() == "no meter"; }, 15000))
        << err.toStdString();
    EXPECT_TRUE(scrape(net, url).body.contains("phasemeter_meter_up 0"));
    const std::size_t before = states();
    // Twelve seconds of silence: the tool goes on, saying nothing on the broker but its status.
    EXPECT_FALSE(watch.waitUntil([&] { return cli.state() == QProcess::NotRunning; }, 12000))
        << err.toStdString();
    EXPECT_EQ(states(), before);
    EXPECT_EQ(lastStatus(), "no meter");

    sim = std::make_unique<SimProcess>(QStringList{"--link", meter}); // and on again
    ASSERT_TRUE(sim->ok());
    ASSERT_TRUE(watch.waitUntil([&] { return states() >= before + 2; }, 20000))
        << err.toStdString();
    EXPECT_EQ(lastStatus(), "online");
    EXPECT_TRUE(scrape(net, url).body.contains("phasemeter_meter_up 1"));
    EXPECT_TRUE(errSays("The meter answers again")) << err.toStdString();
    cli.terminate();
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 0) << err.toStdString();
}

TEST(MqttTool, TheLastWillSaysOfflineWhenTheToolIsKilled) {
    Broker broker;
    ASSERT_TRUE(broker.start());
    Subscriber watch(broker.port(), "plant/+/status", "watch-will");
    ASSERT_TRUE(watch.waitUntil([&] { return watch.subscribed(); }, 10000));
    LiveTool tool;
    ASSERT_TRUE(tool.sim.ok());
    tool.start({"--mqtt", broker.url("plant"), "--mqtt-id", "bay7"});
    auto last = [&] {
        return watch.messages.empty() ? QByteArray() : watch.messages.back().payload;
    };
    ASSERT_TRUE(watch.waitUntil([&] { return last() == "online"; }, 15000));
    ::kill(pid_t(tool.cli.processId()), SIGKILL);
    ASSERT_TRUE(watch.waitUntil([&] { return last() == "offline"; }, 15000));
    EXPECT_EQ(watch.messages.back().topic, "plant/bay7/status");
}

TEST(MqttTool, ASecondPublisherOfOneIdIsRefusedAndOneThatNoLongerAnswersIsNot) {
    Broker broker;
    ASSERT_TRUE(broker.start());
    Subscriber watch(broker.port(), "plant/bay8/status", "watch-ids");
    ASSERT_TRUE(watch.waitUntil([&] { return watch.subscribed(); }, 10000));
    auto statuses = [&] {
        QByteArrayList all;
        for (const auto& m : watch.messages)
            all << m.payload;
        return all;
    };
    LiveTool first;
    ASSERT_TRUE(first.sim.ok());
    first.start({"--mqtt", broker.url("plant"), "--mqtt-id", "bay8"});
    ASSERT_TRUE(watch.waitUntil([&] { return statuses().contains("online"); }, 15000))
        << first.err().toStdString();

    SimProcess other;
    ASSERT_TRUE(other.ok());
    const QStringList second{"live", "--port", other.device(),      "--count",
                             "3",    "--mqtt", broker.url("plant"), "--mqtt-id",
                             "bay8"};
    const CliRun refused = runCli(second);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("Another program publishes as bay8; choose --mqtt-id."))
        << refused.err.toStdString();
    EXPECT_EQ(first.cli.state(), QProcess::Running);
    watch.waitUntil([] { return false; }, 500);
    EXPECT_FALSE(statuses().contains("offline")) << "the refused one left without its will";
    EXPECT_EQ(statuses().back(), "online");

    // Frozen, the first still holds its connection and its status says "online", but it no
    // longer answers: the ID is free.
    ::kill(pid_t(first.cli.processId()), SIGSTOP);
    const CliRun taken = runCli(second, 30000);
    EXPECT_EQ(taken.exitCode, 0) << taken.err.toStdString();
    ::kill(pid_t(first.cli.processId()), SIGKILL);
}

TEST(MqttTool, TheDefaultIdOfAMeterLookedForNamesThePortItWasFoundOn) {
    Broker broker;
    ASSERT_TRUE(broker.start());
    Subscriber watch(broker.port(), "plant/+/state", "watch-default-id");
    ASSERT_TRUE(watch.waitUntil([&] { return watch.subscribed(); }, 10000));
    SimProcess sim;
    ASSERT_TRUE(sim.ok());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PHASEMETER_PORTS", "/nonexistent/a:" + sim.device());
    const CliRun run = runCli({"live", "--count", "2", "--mqtt", broker.url("plant")}, 30000, env);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(watch.waitUntil([&] { return watch.messages.size() >= 2; }, 10000));
    const QString id = pm::defaultMqttId(QHostInfo::localHostName(), sim.device());
    EXPECT_TRUE(id.endsWith("-" + QFileInfo(sim.device()).fileName())) << id.toStdString();
    EXPECT_EQ(watch.messages[0].topic, "plant/" + id + "/state");
}

TEST(MqttTool, BadUrlsAndUnreadablePasswordFilesAreUsageErrors) {
    SimProcess sim;
    ASSERT_TRUE(sim.ok());
    QTemporaryDir tmp;
    const QString fifo = tmp.filePath("password");
    const Fifo pipe(fifo); // would hold the tool at its start, waiting for a writer
    ASSERT_TRUE(pipe.ok());
    const QStringList base{"live", "--port", sim.device()};
    for (const QStringList& wrong :
         {QStringList{"--mqtt", "http://127.0.0.1/plant"},
          QStringList{"--mqtt", "mqtt://127.0.0.1"},
          QStringList{"--mqtt", "mqtt://me:secret@127.0.0.1/plant"},
          QStringList{"--mqtt", "mqtt://127.0.0.1/p", "--mqtt-id", "a/b"},
          QStringList{"--mqtt-id", "bay3"}, QStringList{"--metrics", "somewhere"},
          QStringList{"--ha-discovery"}, QStringList{"--metrics", "0", "--ha-discovery"},
          QStringList{"--mqtt", "mqtt://127.0.0.1/" + QString(65535 - 8, 'p')},
          QStringList{"--mqtt", "mqtt://127.0.0.1/" + QString(65535 - 11, 'p'), "--mqtt-id",
                      "bay3"},
          QStringList{"--mqtt", "mqtt://127.0.0.1/p", "--mqtt-user", "u", "--mqtt-password-file",
                      fifo},
          QStringList{"--mqtt", "mqtt://127.0.0.1/p", "--mqtt-user", "u", "--mqtt-password-file",
                      "/nonexistent/phasemeter/password"}}) {
        const CliRun run = runCli(base + wrong);
        EXPECT_EQ(run.exitCode, 2) << wrong.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("See phasemeter-cli live --help")) << run.err.toStdString();
    }
}

TEST(MqttTool, AWrongPasswordOrNoBrokerAtTheStartEndsWithStatus1) {
    Broker broker(QStringLiteral("meter"), QStringLiteral("right"));
    ASSERT_TRUE(broker.start());
    SimProcess sim;
    ASSERT_TRUE(sim.ok());
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath("password");
    writeFile(passwordFile, "wrong\n");
    CliRun run = runCli({"live", "--port", sim.device(), "--mqtt", broker.url("plant"),
                         "--mqtt-user", "meter", "--mqtt-password-file", passwordFile});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("refused the login")) << run.err.toStdString();

    // The password from the environment is let in.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PHASEMETER_MQTT_PASSWORD", "right");
    run = runCli({"live", "--port", sim.device(), "--count", "1", "--mqtt", broker.url("plant"),
                  "--mqtt-user", "meter"},
                 20000, env);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

    const int port = broker.port();
    broker.stop();
    run = runCli({"live", "--port", sim.device(), "--mqtt",
                  QStringLiteral("mqtt://127.0.0.1:%1/plant").arg(port)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Cannot connect to the MQTT broker")) << run.err.toStdString();
}

TEST(MqttTool, OverTlsTheBrokerIsTrustedThroughTheGivenCaOnly) {
    Broker broker;
    const QString ca = broker.useTls();
    ASSERT_FALSE(ca.isEmpty()) << "openssl could not make the test certificates";
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    SimProcess sim;
    ASSERT_TRUE(sim.ok());
    const QString url = QStringLiteral("mqtts://127.0.0.1:%1/plant").arg(broker.port());
    CliRun run = runCli(
        {"live", "--port", sim.device(), "--count", "1", "--mqtt", url, "--mqtt-cafile", ca});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The system's certificates do not know this broker.
    run = runCli({"live", "--port", sim.device(), "--mqtt", url});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Cannot connect to the MQTT broker")) << run.err.toStdString();
}

} // namespace

#ifdef PHASEMETER_WINDOW_PROGRAM
namespace {

TEST(MqttWindow, TheWindowPublishesWhatItLogsAndRefusesABadUrl) {
    Broker broker;
    ASSERT_TRUE(broker.start());
    Subscriber watch(broker.port(), "plant/#", "watch-window");
    ASSERT_TRUE(watch.waitUntil([&] { return watch.subscribed(); }, 10000));
    SimProcess sim;
    ASSERT_TRUE(sim.ok());
    QTemporaryDir tmp;
    const QString log = tmp.filePath("log.csv");
    QProcess window;
    startWindowOn(window, sim,
                  {"--log", log, "--mqtt", broker.url("plant"), "--mqtt-id", "window"});
    ASSERT_TRUE(watch.waitUntil(
        [&] { return onTopic(watch.messages, "plant/window/state").size() >= 3; }, 20000))
        << window.readAllStandardError().toStdString();
    window.kill();
    ASSERT_TRUE(window.waitForFinished(5000));
    ASSERT_TRUE(watch.waitUntil([&] { return watch.messages.back().payload == "offline"; }, 10000));
    auto states = onTopic(watch.messages, "plant/window/state");
    const QStringList rows =
        QString::fromUtf8(readFile(log)).split('\n', Qt::SkipEmptyParts).mid(1);
    // Killed, the window may have published a reading that its log's writer thread had not yet
    // put on the disk, or the other way round: the readings both have must agree.
    const qsizetype both = std::min(qsizetype(states.size()), rows.size());
    ASSERT_GE(both, 2);
    states.resize(size_t(both));
    expectSameReadings(states, rows.mid(0, both));

    window.start(QStringLiteral(PHASEMETER_WINDOW_PROGRAM), {"--mqtt", "mqtt://127.0.0.1"});
    ASSERT_TRUE(window.waitForFinished(10000));
    EXPECT_EQ(window.exitCode(), 2);
    EXPECT_TRUE(window.readAllStandardError().contains("no topic prefix"));
}

} // namespace
#endif
