#include "jobs/BackBilling.h"
#include "jobs/JobsLocation.h"
#include "jobs/PrimaryValues.h"
#include "jobs/RecordingCorrection.h"
#include "trend/TrendSeries.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace pm;

namespace {

const Ratio kCt{200, 5};
const Ratio kVt{10000, 100};

QDateTime day(int d) {
    return QDateTime(QDate(2026, 3, d), QTime(9, 0), Qt::UTC);
}

BackBillingInput input(double from, double to, std::optional<double> k) {
    return {{from, day(1)}, {to, day(20)}, 1, kCt, kVt, false, k, "the check", "", ""};
}

double cosd(double degrees) {
    return std::cos(degrees * 3.14159265358979323846 / 180);
}

// Line B on terminal 2: one connection explains each reading.
WiringSettings commonB() {
    WiringSettings s;
    s.commonTerminal = 2;
    return s;
}

// A reading of a balanced installation, 100 V and 5 A, at PF 0.9 lagging (25.8°), element 1's
// current reversed or not; the panel shows the powers without their signs.
TrendReading reading(qint64 msecs, bool reversed) {
    TrendReading r;
    r.msecs = msecs;
    const auto set = [&r](Field f, double v) { r.values[size_t(f)] = float(v); };
    const double theta1 = reversed ? 235.8 : 55.8;
    set(Field::U1, 100);
    set(Field::U2, 100);
    set(Field::I1, 5);
    set(Field::I2, 5);
    set(Field::P1, 0.5 * std::abs(cosd(theta1)));
    set(Field::P2, 0.5 * cosd(355.8));
    set(Field::PhaseU1U2, 300);
    set(Field::PhaseU1I1, theta1);
    set(Field::PhaseU2I2, 355.8);
    set(Field::PhaseI1I2, reversed ? 60 : 240);
    set(Field::Freq, 50);
    return r;
}

} // namespace

TEST(JobRatios, ReadThePlateAndRefuseNonsense) {
    EXPECT_DOUBLE_EQ(parseRatio(u"200/5")->factor(), 40);
    EXPECT_DOUBLE_EQ(parseRatio(u"10000/100")->factor(), 100);
    EXPECT_DOUBLE_EQ(parseRatio(u"33000/110")->factor(), 300);
    EXPECT_DOUBLE_EQ(parseRatio(u"7.5/5")->factor(), 1.5);
    EXPECT_DOUBLE_EQ(parseRatio(u"40")->factor(), 40);
    EXPECT_EQ(parseRatio(u"200/5")->text(), "200/5");
    QString error;
    for (const char16_t* bad : {u"", u"200/", u"/5", u"200/0", u"-200/5", u"200:5", u"2,000/5",
                                u"200/5/1", u"nan/5", u"inf/1", u"+200/5"}) {
        EXPECT_FALSE(parseRatio(bad, &error)) << QString::fromUtf16(bad).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(JobPrimaryValues, CarryTheSecondarySideThroughBothTransformers) {
    Panel panel;
    panel.setText(Field::P1, "0.433");
    panel.setText(Field::P2, "0.250");
    panel.setText(Field::Q1, "0.250");
    panel.setText(Field::Q2, "0.433");
    panel.setText(Field::S1, "0.500");
    panel.setText(Field::S2, "0.500");
    panel.setText(Field::PhaseU1I1, "30.0°");
    panel.setText(Field::PhaseU2I2, "240.0°"); // power flows back, inductive sign negative
    const PrimaryValues v = primaryValues(panel, kCt, kVt);
    EXPECT_NEAR(v.p[0], 1732, 1e-9);
    EXPECT_NEAR(v.p[1], -1000, 1e-9);
    EXPECT_NEAR(v.q[1], -1732, 1e-9);
    EXPECT_NEAR(v.s[0], 2000, 1e-9);
    EXPECT_NEAR(v.totalP, 732, 1e-9);
    EXPECT_EQ(powerText(v.p[0], "W"), "1.732 MW");
    EXPECT_EQ(powerText(v.totalP, "W"), "732.0 kW");
    EXPECT_EQ(powerText(-12.6, "var"), "-12.60 kvar");
    EXPECT_EQ(powerText(999.96, "W"), "1000.0 kW");
    EXPECT_EQ(powerText(-0.0001, "W"), "0.000 kW");
}

TEST(JobBackBilling, BillsTheMissingEnergyAndRefundsTheExcess) {
    // 345 kWh on the secondary register: 345 × 40 × 100 = 1,380,000 kWh primary.
    const BackBilling bill = backBilling(input(12000, 12345, 3.583));
    ASSERT_TRUE(bill.ok) << bill.problem.toStdString();
    EXPECT_DOUBLE_EQ(bill.registeredKwh, 1'380'000);
    EXPECT_NEAR(*bill.realKwh, 4'944'540, 1e-6);
    EXPECT_NEAR(*bill.toBillKwh, 3'564'540, 1e-6);

    const BackBilling refund = backBilling(input(12000, 12345, 0.8));
    EXPECT_NEAR(*refund.toBillKwh, -276'000, 1e-6);
    EXPECT_TRUE(refund.lines.join('\n').contains("(a refund)"));

    // A register that went down is refused rather than taken for a roll-over.
    EXPECT_FALSE(backBilling(input(12345, 12000, -3.583)).ok);
    EXPECT_FALSE(backBilling({{1, day(5)}, {2, day(5)}, 1, kCt, kVt, false, 1.0, "", "", ""}).ok);

    // A correct meter: nothing to bill.
    EXPECT_DOUBLE_EQ(*backBilling(input(0, 10, 1.0)).toBillKwh, 0);
}

TEST(JobBackBilling, MultiplierAndPrimaryRegister) {
    BackBillingInput in = input(100, 110, 2.0);
    in.multiplier = 10;
    EXPECT_DOUBLE_EQ(backBilling(in).registeredKwh, 10 * 10 * 40 * 100);
    in.primaryRegister = true; // the ratios are already in the register
    const BackBilling primary = backBilling(in);
    EXPECT_DOUBLE_EQ(primary.registeredKwh, 100);
    EXPECT_DOUBLE_EQ(*primary.toBillKwh, 100);
    in.multiplier = 0;
    EXPECT_FALSE(backBilling(in).ok);
}

TEST(JobBackBilling, AStillMeterHasNoKAndSaysTheRegisterCannotTell) {
    Job job;
    job.ct = kCt;
    job.vt = kVt;
    job.from = RegisterReading{500, day(1)};
    job.to = RegisterReading{500.5, day(9)};
    EXPECT_FALSE(jobBackBilling(job).k); // no as-found check

    // Currents swapped at unity power factor: U1I1 270°, U2I2 90°.
    Panel still;
    still.setText(Field::U1, "100.0");
    still.setText(Field::U2, "100.0");
    still.setText(Field::I1, "5.000");
    still.setText(Field::I2, "5.000");
    still.setText(Field::PhaseU1U2, "300.0°");
    still.setText(Field::PhaseU1I1, "270.0°");
    still.setText(Field::PhaseU2I2, "90.0°");
    still.setText(Field::PhaseI1I2, "120.0°");
    job.checks.push_back(makeCheck(CheckKind::AsFound, day(9), {}, still, commonB()));
    ASSERT_TRUE(job.checks.back().verdict.matched);
    const BackBilling bill = jobBackBilling(job);
    ASSERT_TRUE(bill.ok);
    EXPECT_DOUBLE_EQ(bill.registeredKwh, 2000);
    EXPECT_FALSE(bill.k);
    EXPECT_FALSE(bill.realKwh);
    EXPECT_FALSE(bill.toBillKwh);
    EXPECT_TRUE(bill.noK.contains("cannot come from the register")) << bill.noK.toStdString();
}

// Correct at 20° leading reads exactly like terminals CAB with both currents reversed at 40°
// lagging: without line B's terminal there is no one K to bill with.
TEST(JobBackBilling, AnAmbiguousCheckGivesNoK) {
    Panel reading;
    for (const auto& [f, text] :
         std::initializer_list<std::pair<Field, const char*>>{{Field::U1, "100.0"},
                                                              {Field::U2, "100.0"},
                                                              {Field::I1, "5.000"},
                                                              {Field::I2, "5.000"},
                                                              {Field::PhaseU1U2, "300.0°"},
                                                              {Field::PhaseU1I1, "10.0°"},
                                                              {Field::PhaseU2I2, "310.0°"},
                                                              {Field::PhaseI1I2, "240.0°"}})
        reading.setText(f, text);
    Job job;
    job.from = RegisterReading{0, day(1)};
    job.to = RegisterReading{100, day(2)};
    job.checks.push_back(makeCheck(CheckKind::AsFound, day(2), {}, reading, WiringSettings{}));
    ASSERT_TRUE(job.checks.back().verdict.ambiguous);
    EXPECT_FALSE(job.checks.back().verdict.correct) << "correct is one of the fits, not the answer";
    const BackBilling bill = jobBackBilling(job);
    EXPECT_FALSE(bill.k);
    EXPECT_TRUE(bill.noK.contains("more than one connection")) << bill.noK.toStdString();

    job.checks.push_back(makeCheck(CheckKind::AsFound, day(2), {}, reading, commonB()));
    EXPECT_FALSE(job.checks.back().verdict.ambiguous);
    EXPECT_TRUE(job.checks.back().verdict.correct);
    EXPECT_DOUBLE_EQ(*jobBackBilling(job).k, 1.0);
}

// Element 2's current missing: element 1 alone, wired right at PF 0.9 lagging, registers
// cos 55.8° of the √3 cos 25.8° a whole meter would.
TEST(JobBackBilling, ADeadElementBillsWithTheOtherAlone) {
    Panel reading;
    for (const auto& [f, text] :
         std::initializer_list<std::pair<Field, const char*>>{{Field::U1, "100.0"},
                                                              {Field::U2, "100.0"},
                                                              {Field::I1, "5.000"},
                                                              {Field::I2, "0.000"},
                                                              {Field::PhaseU1U2, "300.0°"},
                                                              {Field::PhaseU1I1, "55.8°"}})
        reading.setText(f, text);
    const JobCheck check = makeCheck(CheckKind::AsFound, day(2), {}, reading, commonB());
    ASSERT_TRUE(check.verdict.matched) << check.verdict.verdict.toStdString();
    ASSERT_TRUE(check.verdict.k);
    EXPECT_NEAR(*check.verdict.k, std::sqrt(3.0) * cosd(25.8) / cosd(55.8), 1e-9);
    EXPECT_TRUE(check.verdict.connection.contains("element 1 alone"));
    EXPECT_FALSE(check.verdict.correct);
}

TEST(JobBackBilling, TheLastAsFoundCheckCounts) {
    Job job;
    job.from = RegisterReading{0, day(1)};
    job.to = RegisterReading{1, day(2)};
    TrendSeries series(4);
    series.append(reading(0, true));
    series.append(reading(1, false));
    for (const bool reversed : {false, true}) {
        const TrendReading r = series.at(reversed ? 0 : 1);
        Panel panel;
        for (int f = 0; f < kFieldCount; ++f)
            panel.setText(Field(f), QString::number(r.values[size_t(f)], 'f', 1));
        job.checks.push_back(makeCheck(CheckKind::AsFound, day(1), {}, panel, commonB()));
    }
    EXPECT_GT(*jobBackBilling(job).k, 3.5);
}

TEST(JobRecording, CorrectsReadingByReadingAndCountsTheCoveredShare) {
    // -0.5, 0.5, 1.5 s: correct, the first reading before the period and standing for its first
    // half second; a gap; 12, 13, 14 s: element 1 reversed, the last of the log well before the
    // period's end (20 s).
    TrendSeries series(16);
    for (qint64 t : {-500, 500, 1500})
        series.append(reading(t, false));
    for (qint64 t : {12000, 13000, 14000})
        series.append(reading(t, true));
    const RecordingCorrection c = correctFromRecording(series, 0, 20000, commonB(), kCt, kVt);

    // By hand: P1 + P2 with their signs, × 40 × 100, over the time each reading stands for:
    // correct 0.5 + 1 + 2 s (the gap cut to 2 s), reversed 1 + 1 + 1 s.
    const double p1 = double(float(0.5 * cosd(55.8))), p2 = double(float(0.5 * cosd(355.8)));
    const double p1Reversed = -double(float(0.5 * std::abs(cosd(235.8))));
    const double correct = (p1 + p2) * 4000 * 3.5 / 3600;
    const double reversed = (p1Reversed + p2) * 4000 * 3.0 / 3600;
    const double k = std::sqrt(3.0) * cosd(25.8) / (cosd(235.8) + cosd(355.8));
    EXPECT_EQ(c.readings, 6);
    EXPECT_EQ(c.withoutK, 0);
    EXPECT_NEAR(c.registeredKwh, correct + reversed, 1e-6);
    EXPECT_NEAR(c.realKwh, correct + k * reversed, 1e-3);
    EXPECT_EQ(c.coveredMsecs, 6500);
    EXPECT_DOUBLE_EQ(c.coveredShare, 6500.0 / 20000);

    // Nothing of the period recorded, or a period the wrong way round.
    EXPECT_EQ(correctFromRecording(series, 30000, 40000, commonB(), kCt, kVt).coveredMsecs, 0);
    EXPECT_EQ(correctFromRecording(series, 20000, 0, commonB(), kCt, kVt).readings, 0);
}

TEST(JobsLocation, ReadsTheAddressesAndRefusesAPasswordInThem) {
    QString error;
    const auto pg = parseJobsLocation("postgresql://meters@db.example:6543/jobs", &error);
    ASSERT_TRUE(pg) << error.toStdString();
    EXPECT_TRUE(pg->postgres);
    EXPECT_EQ(pg->user, "meters");
    EXPECT_EQ(pg->host, "db.example");
    EXPECT_EQ(pg->port, 6543);
    EXPECT_EQ(pg->database, "jobs");
    EXPECT_EQ(parseJobsLocation("postgres://db.example/jobs", &error)->port, 5432);
    EXPECT_EQ(parseJobsLocation("sqlite:///srv/jobs.sqlite", &error)->path, "/srv/jobs.sqlite");
    EXPECT_EQ(parseJobsLocation("my jobs.sqlite", &error)->path, "my jobs.sqlite");
    EXPECT_TRUE(parseJobsLocation("", &error)->path.endsWith("/phasemeter/jobs.sqlite"));
    for (const char* bad : {"postgresql://meters:secret@db.example/jobs", "postgresql://db.example",
                            "postgresql://db.example/a/b", "mysql://db.example/jobs"}) {
        EXPECT_FALSE(parseJobsLocation(bad, &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(error.contains("\"mysql://db.example/jobs\"")) << error.toStdString();
}
