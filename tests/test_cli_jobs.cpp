#include "Files.h"
#include "fakes/PgServer.h"
#include "fakes/SimProcess.h"
#include "trend/TrendCsv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pm;

namespace {

// Element 1's current reversed at PF 0.9 lagging (K = 3.583 with line B on terminal 2), and the
// same installation put right.
const char* const kReversedCt = "10 27 10 27 88 13 88 13 01 01 03 03 B8 0B 58 02 36 09 E6 0D 88 13";
const char* const kCorrect = "10 27 10 27 88 13 88 13 01 01 03 03 B8 0B 58 02 2E 02 E6 0D 88 13";

class CliJobs : public ::testing::Test {
protected:
    CliRun job(QStringList arguments) {
        arguments.prepend("job");
        arguments << "--jobs" << dir.filePath("jobs.sqlite");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.filePath("data")); // never the user's own jobs
        return runCli(arguments, 20000, env);
    }
    QString newJob() {
        const CliRun run = job({"new", "--site", "Substation Nord", "--meter", "MTR-0042", "--ct",
                                "200/5", "--vt", "10000/100", "--engineer", "A. Volta"});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return QString::fromUtf8(run.out).trimmed();
    }
    QJsonObject show(const QString& id) {
        const CliRun run = job({"show", id, "--format", "json"});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return QJsonDocument::fromJson(run.out).object();
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(CliJobs, AsFoundAsLeftRegistersAndTheEnergyToBackBill) {
    const CliRun made = job({"new", "--site", "Substation Nord", "--meter", "MTR-0042", "--ct",
                             "200/5", "--vt", "10000/100"});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(made.out, "1\n"); // the ID alone on a line, for scripts
    const QString id = "1";

    const CliRun found = job({"check", id, "--as-found", "--common", "2", "--block", kReversedCt});
    ASSERT_EQ(found.exitCode, 0) << found.err.toStdString();
    EXPECT_TRUE(found.out.contains("K = 3.583")) << found.out.toStdString();
    ASSERT_EQ(job({"check", id, "--as-left", "--common", "2", "--block", kCorrect}).exitCode, 0);
    const CliRun registers =
        job({"registers", id, "--from", "12000@2026-01-10", "--to", "12345.5@2026-03-02T10:00Z"});
    ASSERT_EQ(registers.exitCode, 0) << registers.err.toStdString();

    const QJsonObject o = show(id);
    EXPECT_EQ(o["id"].toInt(), 1);
    EXPECT_EQ(o["site"].toString(), "Substation Nord");
    EXPECT_EQ(o["meter"].toString(), "MTR-0042");
    EXPECT_EQ(o["ct"].toString(), "200/5");
    EXPECT_EQ(o["vt"].toString(), "10000/100");
    const QJsonArray checks = o["checks"].toArray();
    ASSERT_EQ(checks.size(), 2);
    EXPECT_EQ(checks[0].toObject()["kind"].toString(), "as found");
    EXPECT_DOUBLE_EQ(checks[0].toObject()["k"].toDouble(), 3.583);
    EXPECT_FALSE(checks[0].toObject()["correct"].toBool());
    EXPECT_FALSE(checks[0].toObject()["time"].toString().isEmpty());
    EXPECT_EQ(checks[1].toObject()["kind"].toString(), "as left");
    EXPECT_TRUE(checks[1].toObject()["correct"].toBool());
    // 345.5 × 40 × 100 = 1,382,000 kWh registered; × 3.583 real; × 2.583 to bill.
    EXPECT_DOUBLE_EQ(o["registered_kwh"].toDouble(), 1'382'000);
    EXPECT_DOUBLE_EQ(o["real_kwh"].toDouble(), 4'951'706);
    EXPECT_DOUBLE_EQ(o["to_bill_kwh"].toDouble(), 3'569'706);
    // The primary side of the as-found reading: the panel's 0.2795 kW × 4000, reversed.
    EXPECT_DOUBLE_EQ(checks[0].toObject()["primary"].toObject()["p1_kw"].toDouble(), -1118);

    // The register already in primary energy: no ratios.
    ASSERT_EQ(job({"registers", id, "--from", "12000@2026-01-10", "--to", "12345.5@2026-03-02",
                   "--primary-register"})
                  .exitCode,
              0);
    EXPECT_DOUBLE_EQ(show(id)["registered_kwh"].toDouble(), 345.5);

    const CliRun report = job({"report", id, "--output", dir.filePath("job.pdf")});
    ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();
    const QByteArray pdf = readFile(dir.filePath("job.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_FALSE(pdf.contains("/Subtype /Image")); // drawn, not a picture
}

TEST_F(CliJobs, ListsSearchesAndExports) {
    newJob();
    ASSERT_EQ(job({"new", "--site", "Farm 7", "--meter", "X-1"}).exitCode, 0);
    const CliRun csv = job({"list", "--site", "nord", "--format", "csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    const QList<QByteArray> lines = csv.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << csv.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith("1,Substation Nord,MTR-0042,"));
    const CliRun json = job({"list", "--meter", "x-", "--format", "json"});
    const QJsonArray found = QJsonDocument::fromJson(json.out).array();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].toObject()["site"].toString(), "Farm 7");
    EXPECT_EQ(
        QJsonDocument::fromJson(job({"list", "--since", "2999-01-01", "--format", "json"}).out)
            .array()
            .size(),
        0);

    const CliRun exported = job({"export", "--format", "json"});
    ASSERT_EQ(exported.exitCode, 0);
    const QJsonArray all = QJsonDocument::fromJson(exported.out).array();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].toObject()["site"].toString(), "Substation Nord"); // oldest first
    const CliRun table = job({"export", "--format", "csv"});
    EXPECT_EQ(table.out.count('\n'), 3);
}

TEST_F(CliJobs, ARecordingCorrectsThePeriodReadingByReading) {
    const QString id = newJob();
    ASSERT_EQ(job({"check", id, "--as-found", "--common", "2", "--block", kReversedCt}).exitCode,
              0);
    // Ten readings a second apart, element 1 reversed, from 08:00:00 UTC.
    TrendSeries series(16);
    Panel panel;
    for (const auto& [f, text] :
         std::initializer_list<std::pair<Field, const char*>>{{Field::U1, "100.00"},
                                                              {Field::U2, "100.00"},
                                                              {Field::I1, "5.000"},
                                                              {Field::I2, "5.000"},
                                                              {Field::P1, "0.2795"},
                                                              {Field::P2, "0.4990"},
                                                              {Field::PhaseU1U2, "300.0°"},
                                                              {Field::PhaseU1I1, "235.8°"},
                                                              {Field::PhaseU2I2, "355.8°"},
                                                              {Field::PhaseI1I2, "60.0°"}})
        panel.setText(f, text);
    const qint64 start = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    for (int i = 0; i < 10; ++i)
        series.append(start + 1000 * i, panel);
    ASSERT_TRUE(writeFile(dir.filePath("log.csv"), trendCsvText(series, 0, series.size())));

    const CliRun run = job({"registers", id, "--from", "100@2026-03-01T08:00:00Z", "--to",
                            "101@2026-03-01T08:00:20Z", "--recording", dir.filePath("log.csv")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("it covers 50% of the period")) << run.out.toStdString();
    const QJsonObject o = show(id);
    // (0.4990 − 0.2795) kW × 4000 over 10 s registered.
    const QJsonObject recording = o["recording"].toObject();
    EXPECT_NEAR(recording["registered_kwh"].toDouble(), 0.2195 * 4000 * 10 / 3600, 1e-3);
    EXPECT_DOUBLE_EQ(recording["covered"].toDouble(), 0.5);
    EXPECT_NEAR(o["back_billing_k"].toDouble(), 3.583, 0.002);

    // Registers of another period without the recording: it no longer counts.
    ASSERT_EQ(job({"registers", id, "--from", "100@2026-02-01", "--to", "101@2026-03-01"}).exitCode,
              0);
    const QJsonObject again = show(id);
    EXPECT_FALSE(again.contains("recording"));
    EXPECT_DOUBLE_EQ(again["back_billing_k"].toDouble(), 3.583);
}

TEST_F(CliJobs, RefusesBadInputAndNamesWhatIsMissing) {
    for (const QStringList& bad :
         {QStringList{"new", "--site", "S"},
          QStringList{"new", "--site", "S", "--meter", "M", "--ct", "200/0"},
          QStringList{"check", "1", "--block", kReversedCt},
          QStringList{"check", "1", "--as-found", "--as-left", "--block", kReversedCt},
          QStringList{"registers", "1", "--from", "12@yesterday", "--to", "13@2026-01-01"},
          QStringList{"show", "one"}, QStringList{"list", "--format", "xml"}, QStringList{"export"},
          QStringList{"frobnicate"}}) {
        const CliRun run = job(bad);
        EXPECT_EQ(run.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    const CliRun password =
        runCli({"job", "list", "--jobs", "postgresql://me:secret@127.0.0.1:1/jobs"});
    EXPECT_EQ(password.exitCode, 2);
    EXPECT_TRUE(password.err.contains("no password in the address")) << password.err.toStdString();

    const CliRun missing = job({"show", "7"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("There is no job 7")) << missing.err.toStdString();
    const QString id = newJob();
    const CliRun backwards =
        job({"registers", id, "--from", "500@2026-01-10", "--to", "400@2026-03-02"});
    EXPECT_EQ(backwards.exitCode, 1);
    EXPECT_TRUE(backwards.err.contains("reads less at the fix")) << backwards.err.toStdString();
    EXPECT_TRUE(show(id)["register_from"].isNull()); // nothing saved
}

// The check of a live reading keeps the block the meter sent.
TEST_F(CliJobs, SavesALiveCheckFromTheSimulatedMeter) {
    SimProcess sim({"--wiring", "3p3w:ABC:-A:+C", "--load-angle", "30"});
    ASSERT_TRUE(sim.ok());
    const QString id = newJob();
    const CliRun run = job({"check", id, "--as-found", "--port", sim.device(), "--common", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject check = show(id)["checks"].toArray()[0].toObject();
    EXPECT_EQ(check["connection"].toString(), "terminals ABC, I1 -A, I2 +C");
    EXPECT_EQ(check["block"].toString().split(' ').size(), 22);
    EXPECT_EQ(check["texts"].toArray().size(), 17);
}

// A team's server asking for a password: from a file the option names, or from PGPASSFILE; never
// from the address.
TEST_F(CliJobs, TakesThePostgresqlPasswordFromAFileOrPgpassfile) {
    if (!QSqlDatabase::isDriverAvailable("QPSQL"))
        GTEST_SKIP() << "Qt's PostgreSQL driver (libqt6sql6-psql) is not installed";
    PgServer server("s3cret pass");
    if (server.missingBinaries())
        GTEST_SKIP() << "PostgreSQL 15's initdb and pg_ctl are not installed";
    const QString why = server.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGPASSFILE", dir.filePath("none"));
    const QStringList make{"job",     "new",  "--site", "Shared",
                           "--meter", "PG-7", "--jobs", server.url()};
    const CliRun refused = runCli(make, 20000, env);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("Cannot open the jobs")) << refused.err.toStdString();

    ASSERT_TRUE(writeFile(dir.filePath("password"), "s3cret pass\n"));
    const CliRun made =
        runCli(make + QStringList{"--jobs-password-file", dir.filePath("password")}, 20000, env);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(made.out, "1\n");

    ASSERT_TRUE(writeFile(dir.filePath("pgpass"),
                          QStringLiteral("127.0.0.1:%1:postgres:phasemeter:s3cret pass\n")
                              .arg(server.port())
                              .toUtf8()));
    QFile::setPermissions(dir.filePath("pgpass"), QFile::ReadOwner | QFile::WriteOwner);
    env.insert("PGPASSFILE", dir.filePath("pgpass"));
    const CliRun listed =
        runCli({"job", "list", "--format", "csv", "--jobs", server.url()}, 20000, env);
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains("1,Shared,PG-7,")) << listed.out.toStdString();
}
