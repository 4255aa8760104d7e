// The turbidity-current solver: its flow states, boundary nodes, step
// operators on hand-worked states, and whole runs on a uniform slope.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ondrel.h"
#include "ondrel_test.h"
#include "utl_guard.h"
#include "varrow_test.h"

namespace {

using namespace ondrel_test;

constexpr double kTol = 1e-12;

using Deposit = Utl_owned_rows;

// A state of len nodes every 100 m, 100 m wide.
std::unique_ptr<Ondrel_array> state(int len, int n_grains) {
  std::unique_ptr<Ondrel_array> a(ondrel_array_new(len, n_grains));
  std::vector<double> x, w;
  for (int i = 0; i < len; ++i) {
    x.push_back(100. * i);
    w.push_back(100.);
  }
  ondrel_array_set_x(a.get(), x.data());
  ondrel_array_set_w(a.get(), w.data());
  return a;
}

// Volume fraction of grains in a deposit.
double f_s(double rho_grain, double rho_dep) {
  return 1 - (rho_grain - rho_dep) / (rho_grain - 1028.);
}

TEST(OndrelArray, GhostCellsContinueTheGridAndHoldTheBoundaries) {
  std::unique_ptr<Ondrel_array> a(ondrel_array_new(3, 2));
  ASSERT_TRUE(a);
  const double x[] = {10, 30, 70};
  const double w[] = {5, 6, 7};
  ondrel_array_set_x(a.get(), x);
  ondrel_array_set_w(a.get(), w);
  const double want_x[] = {-30, -10, 10, 30, 70, 110, 150};
  const double want_w[] = {5, 5, 5, 6, 7, 7, 7};
  for (int i = -2; i <= 4; ++i) {
    EXPECT_EQ(a->x[i], want_x[i + 2]) << i;
    EXPECT_EQ(a->w[i], want_w[i + 2]) << i;
  }

  const double c_in[] = {0.01, 0.02};
  const double c_out[] = {0.003, 0.004};
  std::unique_ptr<Ondrel_node> in(ondrel_node_new(c_in, 2, 1.5, 0.03, 2.));
  std::unique_ptr<Ondrel_node> out(ondrel_node_new(c_out, 2, 0.5, 0.007, 1.));
  a->u[1] = 9;
  ondrel_array_set_bc(a.get(), in.get(), out.get());
  // The river's velocity is imposed on face 0 too.
  for (int i : {-2, -1, 0}) EXPECT_EQ(a->u[i], 1.5) << i;
  EXPECT_EQ(a->u[1], 9);
  for (int i : {-2, -1}) {
    EXPECT_EQ(a->h[i], 2.);
    EXPECT_EQ(a->c[i], 0.03);
    EXPECT_EQ(a->c_grain[i][1], 0.02);
  }
  for (int i : {3, 4}) {
    EXPECT_EQ(a->u[i], 0.5);
    EXPECT_EQ(a->h[i], 1.);
    EXPECT_EQ(a->c[i], 0.007);
    EXPECT_EQ(a->c_grain[i][0], 0.003);
  }
  EXPECT_EQ(a->h[0], 0.);

  // A copy holds the ghosts too.
  std::unique_ptr<Ondrel_array> b(ondrel_array_copy(NULL, a.get()));
  EXPECT_EQ(b->x[-2], -30);
  EXPECT_EQ(b->c_grain[4][1], 0.004);
  EXPECT_EQ(b->len, 3);

  EXPECT_EQ(ondrel_array_new(0, 2), nullptr);
}

TEST(OndrelNode, SetReplacesOrZeroesTheGrains) {
  const double c[] = {1, 2, 3};
  std::unique_ptr<Ondrel_node> node(ondrel_node_new(c, 3, 1, 6, 2));
  EXPECT_EQ(node->c_grain, (std::vector<double>{1, 2, 3}));
  ondrel_node_set(node.get(), NULL, 2, 0, 0, 0);
  EXPECT_EQ(node->n_grains, 2);
  EXPECT_EQ(node->c_grain, (std::vector<double>{0, 0}));
  EXPECT_EQ(ondrel_sediment_new(0), nullptr);
}

TEST(OndrelOutflow, EmptyFillingAndPassing) {
  auto a = state(4, 1);  // x = 0 .. 300
  a->h[2] = 2;
  a->c[2] = 0.01;
  a->c_grain[2][0] = 0.01;
  a->u[3] = 1.5;
  std::unique_ptr<Ondrel_node> out(ondrel_node_new(NULL, 1, 9, 9, 9));

  // The head before the last node: nothing flows out.
  ondrel_set_outflow(out.get(), a.get(), 300, 3, 100);
  EXPECT_EQ(out->u, 0);
  EXPECT_EQ(out->h, 0);
  EXPECT_EQ(out->c_grain[0], 0);

  // Within one spacing past it the outflow node fills from the last face:
  // h += h[len-2] u[len-1] dt / dx, at rest.
  ondrel_set_outflow(out.get(), a.get(), 350, 3, 100);
  ondrel_set_outflow(out.get(), a.get(), 350, 3, 100);
  EXPECT_NEAR(out->h, 2 * (2 * 1.5 * 3 / 100.), kTol);
  EXPECT_EQ(out->u, 0);
  EXPECT_EQ(out->c, 0.01);

  // Beyond, it passes the last face's velocity and node len-2's flow.
  ondrel_set_outflow(out.get(), a.get(), 400.5, 3, 100);
  EXPECT_EQ(out->u, 1.5);
  EXPECT_EQ(out->h, 2);
  EXPECT_EQ(out->c_grain[0], 0.01);
}

TEST(OndrelHead, AdvancesAtTheCappedHeadSpeed) {
  auto a = state(10, 1);
  std::vector<double> u(14, 0.);
  double *face = u.data() + 2;  // faces from -2 on

  // At node 0 the head moves with face 0.
  face[0] = 1.2;
  double x_head = 1e-7;
  EXPECT_EQ(calculate_head_index(a.get(), face, 0, &x_head, 100, 3), 0);
  EXPECT_NEAR(x_head, 3.6 + 1e-7, kTol);

  // Behind node 2: the faster of faces 2 and 1, capped at
  // 1.5 (16.1865 c h)^(1/3) of node 1.
  a->c[1] = 0.01;
  a->h[1] = 2;
  face[1] = 3;
  face[2] = 0.5;
  x_head = 250;
  const double cap = 1.5 * cbrt(16.1865 * 0.01 * 2);
  EXPECT_EQ(calculate_head_index(a.get(), face, 2, &x_head, 100, 100), 2 + (cap * 100 > 50));
  EXPECT_NEAR(x_head, 250 + cap * 100, 1e-9);

  // A slow head is not capped.
  face[1] = 0.1;
  x_head = 250;
  calculate_head_index(a.get(), face, 2, &x_head, 100, 10);
  EXPECT_NEAR(x_head, 255, 1e-9);

  // Once past the grid it stays.
  x_head = 1234;
  EXPECT_EQ(calculate_head_index(a.get(), face, 10, &x_head, 100, 10), 10);
  EXPECT_EQ(x_head, 1234);
}

TEST(OndrelHead, ANegativeIndexIsAFailedStepNotAnExit) {
  auto a = state(10, 1);
  std::vector<double> u(14, 0.);
  u[2] = -5;  // face 0 runs back out of the channel
  double x_head = 1e-7;
  varrow_test::Capture_log log(ONDREL_LOG_DOMAIN);
  testing::internal::CaptureStderr();
  const int ind = calculate_head_index(a.get(), u.data() + 2, 0, &x_head, 100, 3);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ind, -1);
  EXPECT_EQ(x_head, 1e-7);
  EXPECT_NE(err.find("requirement failed : (new_ind >= 0)"), std::string::npos) << err;
  EXPECT_NE(log.text().find("other: new_ind = "), std::string::npos) << log.text();
}

TEST(OndrelMass, SumsOverTheirNodes) {
  auto a = state(3, 2);
  std::unique_ptr<Ondrel_sediment> s(ondrel_sediment_new(2));
  const double rho[] = {2000, 3000};
  ondrel_sediment_set_rho_grain(s.get(), rho);
  for (int i = 0; i <= 3; ++i) {
    a->h[i] = 1 + i;
    a->c_grain[i][0] = 0.001;
    a->c_grain[i][1] = 0.002;
    a->dep[i][1] = 0.5;
    a->ero[i][0] = 0.25;
  }
  a->u[1] = 2;
  // Nodes 0 .. len-1, not the outflow's ghost: 100 x 100 x (1+2+3) x (0.001
  // x 2000 + 0.002 x 3000) = 60000 x 8.
  EXPECT_NEAR(ondrel_array_mass_in_susp(a.get(), s.get()), 480000, 1e-6);
  // At node len-2 = 1: h w u dt (sum c rho) = 2 x 100 x 2 x 10 x 8.
  EXPECT_NEAR(ondrel_array_mass_lost(a.get(), s.get(), 10), 32000, 1e-9);
  EXPECT_NEAR(ondrel_array_mass_eroded(a.get(), s.get()), 3 * 0.25 * 2000, 1e-9);
  EXPECT_NEAR(ondrel_array_mass_deposited(a.get(), s.get()), 4 * 0.5 * 3000, 1e-9);
  EXPECT_EQ(ondrel_rho_flow(a->c_grain[0], rho, 2, 1000), 1008);
}

// A node of height h over the test bed's grid with two grain classes of
// concentration c, and the solver's copy of the grains.
struct Node_case {
  std::unique_ptr<Ondrel_array> a = state(3, 2);
  std::unique_ptr<Ondrel_sediment> sed{ondrel_sediment_new(2)};
  Test_bed bed{2};
  Ondrel_const con = test_const(&bed);
  std::vector<double> u = std::vector<double>(7, 1.);  // faces -2 .. 4, all 1 m/s
  Node_case(double h, double c) {
    const Grains g;
    ondrel_sediment_set_rho_grain(sed.get(), g.rho_grain.data());
    ondrel_sediment_set_rho_dep(sed.get(), g.rho_dep.data());
    ondrel_sediment_set_u_settling(sed.get(), g.u_fall.data());
    a->h[1] = h;
    a->c_grain[1][0] = a->c_grain[1][1] = c;
    // The run's scaled erosion constants.
    con.sua *= 1000;
    con.sub *= 1000;
  }
  const double *faces() const { return u.data() + 2; }
};

TEST(OndrelErode, TakesTheShearExcessFromTheBed) {
  Node_case k(2, 0.01);
  k.bed.phe = {0.5, 0.5};
  const double g = ondrel_erode(k.a.get(), k.sed.get(), k.faces(), 1, &k.con, 3);
  // rho_f = 1028 + 2 x 0.01 x 2650; depth (dt / 86400) (rho_f c_drag u^2 -
  // sub) / sua over 100 x 100 m, half of each class.
  const double rho_f = 1028 + 0.02 * 2650;
  const double depth = (3 / 86400.) * (rho_f * 0.004 - 2) / 1000;
  const double v = depth * 0.5 * 10000;
  EXPECT_NEAR(k.bed.removed[0], v, 1e-15);
  EXPECT_NEAR(k.bed.removed[1], v, 1e-15);
  const double g0 = f_s(2650, 1850) * v;
  const double g1 = f_s(2650, 1800) * v;
  EXPECT_NEAR(g, g0 + g1, 1e-15);
  EXPECT_NEAR(k.a->ero[1][0], g0, 1e-15);
  EXPECT_NEAR(k.a->c_grain[1][1], 0.01 + g1 / (10000 * 2), 1e-15);

  // A bed that holds less gives less.
  Node_case less(2, 0.01);
  less.bed.phe = {0.5, 0.5};
  less.bed.available = 0.1 * depth * 10000;
  ondrel_erode(less.a.get(), less.sed.get(), less.faces(), 1, &less.con, 3);
  EXPECT_NEAR(less.bed.removed[0], 0.1 * v, 1e-16);

  // No composition, no erosion; and a slow flow shears nothing off.
  Node_case none(2, 0.01);
  EXPECT_EQ(ondrel_erode(none.a.get(), none.sed.get(), none.faces(), 1, &none.con, 3), 0);
  EXPECT_EQ(none.bed.n_remove, 0);
  Node_case slow(2, 0.01);
  slow.bed.phe = {0.5, 0.5};
  std::fill(slow.u.begin(), slow.u.end(), 0.5);
  EXPECT_EQ(ondrel_erode(slow.a.get(), slow.sed.get(), slow.faces(), 1, &slow.con, 3), 0);
  EXPECT_EQ(slow.bed.n_remove, 0);
}

TEST(OndrelErode, NothingUnderAFlowThinnerThanHmin) {
  for (double h : {0., 5e-8}) {
    Node_case k(h, 0.);
    k.bed.phe = {0.5, 0.5};
    std::fill(k.u.begin(), k.u.end(), 5.);
    EXPECT_EQ(ondrel_erode(k.a.get(), k.sed.get(), k.faces(), 1, &k.con, 3), 0) << h;
    EXPECT_EQ(k.bed.n_phe + k.bed.n_remove, 0) << h;
    EXPECT_EQ(k.a->ero[1][0], 0) << h;
    EXPECT_EQ(k.a->c_grain[1][0], 0) << h;
  }
}

TEST(OndrelDeposit, SettlesAtTwiceTheSettlingVelocity) {
  Node_case k(2, 0.01);
  const double g = ondrel_deposit(k.a.get(), k.sed.get(), 1, &k.con, 3);
  // h = 2 > 2 w_s dt: r = 2 w_s; bulk volume w dx r c / f_s dt, of which
  // the grains f_s leave the flow.
  const double g0 = 100 * 100 * 2 * 2e-3 * 0.01 * 3;
  const double g1 = 100 * 100 * 2 * 2e-4 * 0.01 * 3;
  EXPECT_NEAR(k.bed.added[0], g0 / f_s(2650, 1850), 1e-12);
  EXPECT_NEAR(k.bed.added[1], g1 / f_s(2650, 1800), 1e-12);
  EXPECT_NEAR(g, g0 + g1, 1e-12);
  EXPECT_NEAR(k.a->dep[1][0], g0, 1e-12);
  EXPECT_NEAR(k.a->c_grain[1][0], 0.01 - g0 / (10000 * 2), 1e-15);

  // A thin flow settles whole within the step: r = h / dt.
  Node_case thin(0.01, 0.01);
  ondrel_deposit(thin.a.get(), thin.sed.get(), 1, &thin.con, 3);
  EXPECT_NEAR(thin.a->dep[1][0], 10000 * 0.01 * 0.01, 1e-15);
  EXPECT_NEAR(thin.a->c_grain[1][0], 0, 1e-15);

  // A bed that takes half takes half from the flow.
  Node_case half(2, 0.01);
  half.bed.accept = 0.5;
  ondrel_deposit(half.a.get(), half.sed.get(), 1, &half.con, 3);
  EXPECT_NEAR(half.a->dep[1][0], g0 / 2, 1e-12);
}

TEST(OndrelDeposit, NothingBeforeTheStartOfDeposition) {
  Node_case k(2, 0.01);
  k.con.dep_start = 100;  // node 1 is at 100 m
  EXPECT_EQ(ondrel_deposit(k.a.get(), k.sed.get(), 1, &k.con, 3), 0);
  EXPECT_EQ(k.bed.n_add, 0);
  k.con.dep_start = 99.9;
  EXPECT_GT(ondrel_deposit(k.a.get(), k.sed.get(), 1, &k.con, 3), 0);
}

TEST(OndrelDeposit, NothingFromAFlowThinnerThanHmin) {
  for (double h : {0., 5e-8}) {
    Node_case k(h, 0.01);
    EXPECT_EQ(ondrel_deposit(k.a.get(), k.sed.get(), 1, &k.con, 3), 0) << h;
    EXPECT_EQ(k.bed.n_add, 0) << h;
    EXPECT_EQ(k.a->c_grain[1][0], 0.01) << h;
    EXPECT_FALSE(isnan(k.a->dep[1][0])) << h;
    EXPECT_EQ(k.a->dep[1][0], 0) << h;
  }
}

TEST(OndrelDeposit, DepositAllHandsTheSuspensionToTheBed) {
  Node_case k(2, 0.01);
  k.a->h[0] = 1;
  k.a->c_grain[0][1] = 0.004;
  const double g = ondrel_deposit_all(k.a.get(), k.sed.get(), &k.con);
  const double v1 = 2 * 100 * 100;  // node 1
  const double v0 = 1 * 100 * 100;  // node 0
  EXPECT_NEAR(k.bed.added[0], v1 * 0.01 / f_s(2650, 1850), 1e-9);
  EXPECT_NEAR(k.bed.added[1], (v1 * 0.01 + v0 * 0.004) / f_s(2650, 1800), 1e-9);
  EXPECT_NEAR(g, v1 * 0.02 + v0 * 0.004, 1e-9);
  // The state keeps its suspension and books nothing as deposited.
  EXPECT_EQ(k.a->c_grain[1][0], 0.01);
  EXPECT_EQ(k.a->dep[1][0], 0);
}

// The older operations that the run does not call: a height that would be
// negative is cancelled, a concentration that would be is warned about.
TEST(OndrelOlderOperations, NegativeValuesAreCancelled) {
  Node_case k(1, 0.01);
  std::unique_ptr<Ondrel_array> next(ondrel_array_copy(NULL, k.a.get()));
  // Still water upstream of node 1, a fast flow out of it and no
  // entrainment: over 100 s it would lose ten times what it holds.
  std::fill(k.u.begin(), k.u.end(), 0.);
  k.u[2 + 2] = 10;
  k.con.dt = 100;
  k.con.e_a = 0;
  {
    varrow_test::Capture_log log;
    testing::internal::CaptureStderr();
    calculate_next_c_and_h(next.get(), k.a.get(), k.faces(), 1, &k.con, k.sed.get());
    compute_c_grain(next.get(), k.a.get(), k.faces(), 1, &k.con, k.sed.get(), 100);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(next->h[1], 0);
    EXPECT_NE(log.text().find("message: HHnew negative but cancelled at the 1-th node\n"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("message: ul:0.000000, ur:10.000000, hl:0.000000, h:1.000000, "
                              "hr:0.000000\n"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(next->c_grain[1][0], 0);
    EXPECT_NE(err.find("(rho_bottom > 0)"), std::string::npos) << err;
  }
  next->h[1] = 1;
  varrow_test::Capture_log log;
  compute_c_grain(next.get(), k.a.get(), k.faces(), 1, &k.con, k.sed.get(), 100);
  EXPECT_NE(log.text().find("warning: negative CCMULTInew: node=1, grain=0\n"), std::string::npos)
      << log.text();
  EXPECT_EQ(next->c_grain[1][1], 0);
}

TEST(OndrelSlope, SineOfTheBedAngle) {
  auto a = state(3, 1);
  Test_bed bed(1);
  bed.slope = 0.75;  // 3-4-5: a fall of 75 m over 100 m
  EXPECT_NEAR(ondrel_get_sin_slope(bed_depth, &bed, a.get(), 2), 0.6, kTol);
  // Face 0 takes face 1's slope.
  EXPECT_NEAR(ondrel_get_sin_slope(bed_depth, &bed, a.get(), 0), 0.6, kTol);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ondrel_get_sin_slope(NULL, &bed, a.get(), 1), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("(f)"), std::string::npos);
  // A negative excess shear erodes nothing.
  EXPECT_EQ(ondrel_erode_depth(1000, 0.1, 3, 1000, 2, 0.004), 0);
  EXPECT_NEAR(ondrel_erode_depth(1000, 1, 86400, 1000, 2, 0.004), 0.002, kTol);
}

// One run of the current on the test bed.
struct Current {
  Test_bed bed;
  Grains g;
  Channel channel;
  Ondrel_const con;
  double u_riv = 1, c_riv = 40, h_riv = 2;
  std::string out;  // the model's debug log, "other: " and a message a line
  Deposit deposit;

  static Test_bed bed_of_slope(double slope) {
    Test_bed b(2);
    b.slope = slope;
    return b;
  }
  Current(int n_nodes, double slope = 0.02, double x0 = 0)
      : bed(bed_of_slope(slope)), channel(n_nodes, 100, 100, bed), con(test_const(&bed)) {
    for (double &x : channel.x) x += x0;
    bed.z0 += bed.slope * x0;
  }
  double **go(double duration, double dt = 3) {
    varrow_test::Capture_log log(ONDREL_LOG_DOMAIN);
    testing::internal::CaptureStdout();
    deposit.reset(ondrel(g.f_riv.data(), channel.x.data(), channel.z.data(), channel.w.data(),
                         channel.len(), g.rho_grain.data(), g.rho_dep.data(), g.u_fall.data(),
                         u_riv, c_riv, h_riv, dt, duration, g.n(), &con));
    // Nothing of a run reaches standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    out = log.text();
    return deposit.get();
  }
};

TEST(OndrelRun, ACurrentRunsDownAUniformSlope) {
  Current run(80);
  run.con.sua = 0.17299063755362987;  // a value that * 1000 / 1000 does not give back
  run.con.sub = 0.0262242173599756;
  run.con.dep_start = 0.8584138843507745;
  varrow_test::Capture_log log;
  ASSERT_TRUE(run.go(1800));
  double **d = run.deposit.get();

  // floor(2 x 1800 / 3) + 1 steps, the first at t = 0.
  EXPECT_EQ(count_of(run.out, "ONDREL time: "), 1201);
  EXPECT_EQ(run.out.find("ONDREL time: "),
            run.out.find("ONDREL time: 0.000000 s (3600.000000 s)\n"));
  EXPECT_NE(run.out.find("ONDREL time: 3600.000000 s (3600.000000 s)\n"), std::string::npos);

  // The head has run some kilometres: deposits behind it, none ahead, none
  // at the mouth node (which lies at the start of deposition).
  EXPECT_EQ(d[0][0], 0);
  int last = 0;
  for (int i = 1; i < 80; ++i)
    if (d[0][i] > 0) last = i;
  EXPECT_GT(last, 20);
  EXPECT_LT(last, 79);
  for (int i = 1; i < last; ++i) EXPECT_GT(d[1][i], 0) << i;
  // The coarse class falls out sooner.
  EXPECT_GT(d[0][1], d[1][1]);

  // The summary: what came in is u h w c dt for each of the T / dt + 1 steps
  // up to and including t = T; to the summary's six digits it is what
  // deposited, stays in suspension and left, so the check stays quiet.
  const double in = summary_value(run.out, "Mass in (kg)");
  const double dep = summary_value(run.out, "Mass deposited (kg)");
  const double susp = summary_value(run.out, "Mass in suspension (kg)");
  const double lost = summary_value(run.out, "Mass lost (kg)");
  EXPECT_NEAR(in, 1 * 2 * 100 * 40 * 3 * 601., 1e2);
  EXPECT_GT(susp, 0);
  EXPECT_NEAR(dep + susp + lost, in, 1e-5 * in);
  EXPECT_EQ(log.text().find("Mass balance check failed"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("message: Relative error (-)       : "), std::string::npos);
  EXPECT_EQ(log.text().find("Time remaining"), std::string::npos);
  EXPECT_NE(run.out.find("\nother: Mass in (kg)             : 1.4424e+07\n"
                         "other: Mass eroded (kg)         : 0\n"
                         "other: Mass deposited (kg)      : "),
            std::string::npos)
      << run.out.substr(run.out.rfind("ONDREL time"));
  EXPECT_NE(run.out.find("\nother: ----------------------------------------------\n"
                         "other: Mass balance (kg)        : "),
            std::string::npos);

  // The deposit is the grain volume as bulk at the deposit density: its mass
  // is what deposited, and what the bed received.
  double mass = 0, bed_mass = 0;
  for (int n = 0; n < 2; ++n) {
    for (int i = 0; i < 80; ++i) mass += d[n][i] * run.g.rho_dep[n];
    bed_mass += run.bed.added[n] * f_s(2650, run.g.rho_dep[n]) * 2650;
  }
  EXPECT_NEAR(mass / dep, 1, 1e-5);
  EXPECT_NEAR(bed_mass / mass, 1, 1e-9);

  // The constants are back as they were, bit for bit.
  EXPECT_EQ(run.con.sua, 0.17299063755362987);
  EXPECT_EQ(run.con.sub, 0.0262242173599756);
  EXPECT_EQ(run.con.dep_start, 0.8584138843507745);
}

// A flood day and its drain on a gentle slope 300 km long, which the head
// never reaches the end of: no sediment leaves, so what the river brought
// and the bed gave is what lies in the deposit and what is still in
// suspension.  The river feeds the mouth in every step up to and including
// t = T, (T / dt + 1) dt u h w c in all; the eroded mass is what the bed
// gave up, the deposit's what the returned array holds, both apart from the
// solver's own sums.  The scheme conserves to rounding but where it clips a
// concentration below -1e-7 or empties a node thinner than HMIN at the
// front; the suspension is read from the summary's six significant digits,
// about 2e-8 of the total here.  A bed that takes only half of each deposit
// leaves the rest in the flow.
TEST(OndrelRun, AFloodDayKeepsItsSediment) {
  for (double accept : {1., 0.5}) {
    const double dt = 30, duration = 86400;
    Current run(2, 0.002);
    run.channel = Channel(300, 1000, 100, run.bed);
    run.bed.phe = {0.5, 0.5};
    run.bed.accept = accept;
    run.con.dt = dt;
    varrow_test::Capture_log log;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(run.go(duration, dt));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(count_of(run.out, "ONDREL time: "), 5761) << accept;
    ASSERT_EQ(log.text().find("Time remaining"), std::string::npos) << log.text();
    EXPECT_EQ(summary_value(run.out, "Mass lost (kg)"), 0) << accept;

    const double brought = (duration / dt + 1) * dt * run.u_riv * run.h_riv * 100 * run.c_riv;
    double eroded = 0, deposited = 0;
    for (int n = 0; n < 2; ++n) {
      eroded += run.bed.removed[n] * f_s(2650, run.g.rho_dep[n]) * 2650;
      for (int i = 0; i < 300; ++i) deposited += run.deposit.get()[n][i] * run.g.rho_dep[n];
    }
    const double susp = summary_value(run.out, "Mass in suspension (kg)");
    // Both the bed and the flow hold a good share.
    EXPECT_GT(eroded, 1e-4 * brought) << accept;
    EXPECT_GT(deposited, 0.3 * brought) << accept;
    EXPECT_GT(susp, 0.01 * brought) << accept;
    EXPECT_NEAR((deposited + susp) / (brought + eroded), 1, 1e-6) << accept;
  }
}

// A bed whose elevation answers its deposits and erosion, node by node
// (nodes every dx from 0), so that its slopes change during a run.
struct Growing_bed {
  double dx, width;
  std::vector<double> z;
  Growing_bed(const Channel &c, double spacing) : dx(spacing), width(c.w[0]), z(c.z) {}
  int node(double x) const { return static_cast<int>(floor(x / dx + 0.5)); }
  static double depth(gpointer data, double x) {
    auto *b = static_cast<Growing_bed *>(data);
    return b->z[b->node(x)];
  }
  static double add(gpointer data, const Ondrel_bed_request *r, double x) {
    auto *b = static_cast<Growing_bed *>(data);
    b->z[b->node(x)] += r->volume / (b->dx * b->width);
    return r->volume;
  }
  static double remove(gpointer data, const Ondrel_bed_request *r, double x) {
    auto *b = static_cast<Growing_bed *>(data);
    b->z[b->node(x)] -= r->volume / (b->dx * b->width);
    return r->volume;
  }
  static void phe(gpointer, Ondrel_phe_query *q, double) {
    for (int n = 0; n < q->n_grains; ++n) q->phe[n] = 1. / q->n_grains;
  }
  void install(Ondrel_const *c) {
    c->get_depth = depth;
    c->add = add;
    c->remove = remove;
    c->get_phe = phe;
    c->get_depth_data = c->add_data = c->remove_data = c->get_phe_data = this;
  }
};

// A run is its step operators in their order, step after step: the same
// flood replayed operator by operator on a bed of its own leaves the same
// deposit and the same bed, to the bit.  The flood erodes, deposits on a
// bed whose slopes follow, and reaches the end of the channel; its drain
// never runs back (where the operators would fail a step and a run does
// not).
TEST(OndrelRun, IsItsOperatorsInOrder) {
  const double dt = 3, duration = 900;
  Current run(15);
  run.con.sub = 0.0005;  // a bed that erodes
  Growing_bed bed(run.channel, 100);
  bed.install(&run.con);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(run.go(duration, dt));

  const Grains &g = run.g;
  const int len = run.channel.len(), ng = g.n();
  const std::vector<double> &x = run.channel.x;
  Growing_bed replay_bed(run.channel, 100);
  Ondrel_const con = run.con;
  replay_bed.install(&con);
  con.sua *= 1000;
  con.sub *= 1000;
  con.dep_start += x[0];
  std::unique_ptr<Ondrel_array> a_next(ondrel_array_new(len, ng)), a_mid(ondrel_array_new(len, ng)),
      a_last(ondrel_array_new(len, ng));
  for (Ondrel_array *a : {a_next.get(), a_mid.get(), a_last.get()}) {
    ondrel_array_set_x(a, x.data());
    ondrel_array_set_w(a, run.channel.w.data());
  }
  std::unique_ptr<Ondrel_sediment> sed(ondrel_sediment_new(ng));
  ondrel_sediment_set_rho_grain(sed.get(), g.rho_grain.data());
  ondrel_sediment_set_rho_dep(sed.get(), g.rho_dep.data());
  ondrel_sediment_set_u_settling(sed.get(), g.u_fall.data());
  std::vector<double> e(ng);
  double e_sum = 0;
  for (int n = 0; n < ng; ++n) e_sum += e[n] = g.f_riv[n] * run.c_riv / g.rho_grain[n];
  std::unique_ptr<Ondrel_node> in(ondrel_node_new(e.data(), ng, run.u_riv, e_sum, run.h_riv));
  std::unique_ptr<Ondrel_node> out(ondrel_node_new(NULL, ng, 0, 0, 0));
  const double dx = x[1] - x[0];
  double x_head = x[0] + 1e-7;
  int head = 0;
  gboolean ok = TRUE;
  for (double t = 0;; t += dt) {
    if (t > duration) in->u = in->h = in->c = 0;
    ondrel_set_outflow(out.get(), a_last.get(), x_head, dt, dx);
    ondrel_array_set_bc(a_last.get(), in.get(), out.get());
    ondrel_array_set_bc(a_mid.get(), in.get(), out.get());
    ok = calculate_mid_vel(a_mid.get(), a_last.get(), head, &con) &&
         compute_next_h(a_next.get(), a_last.get(), a_mid->u.data(), head, &con);
    if (ok)
      for (int j = 0; j <= std::min(head, len - 2); ++j) {
        ondrel_next_c_grain(a_next.get(), a_last.get(), a_mid->u.data(), j, sed.get(), dt);
        ondrel_erode(a_next.get(), sed.get(), a_mid->u.data(), j, &con, dt);
        ondrel_deposit(a_next.get(), sed.get(), j, &con, dt);
      }
    ondrel_set_outflow(out.get(), a_last.get(), x_head, dt, dx);
    ondrel_array_set_bc(a_next.get(), in.get(), out.get());
    if (ok) {
      calculate_mid_c_and_h(a_mid.get(), a_last.get(), a_next.get());
      ok = calculate_next_vel(a_last.get(), a_mid.get(), a_next.get(), head, &con);
    }
    const int next = calculate_head_index(a_last.get(), a_mid->u.data(), head, &x_head, dx, dt);
    ok = ok && next >= 0;
    if (next >= 0) head = next;
    ondrel_array_copy(a_last.get(), a_next.get());
    if (t + dt > 2 * duration || !ok) break;
  }
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ok) << "the flood is to run its whole course";
  EXPECT_GE(head, len) << "the head is to leave the channel";
  EXPECT_GT(ondrel_array_mass_eroded(a_last.get(), sed.get()), 0);

  for (int n = 0; n < ng; ++n)
    for (int i = 0; i < len; ++i)
      EXPECT_EQ(run.deposit.get()[n][i], a_last->dep[i][n] * g.rho_grain[n] / g.rho_dep[n])
          << n << " " << i;
  EXPECT_EQ(bed.z, replay_bed.z);
}

TEST(OndrelRun, DepositionStartsAtItsDistanceFromTheFirstNode) {
  Current run(40, 0.02, 1000);
  run.con.dep_start = 550;  // nodes at 1000 .. 1500 m deposit nothing
  ASSERT_TRUE(run.go(600));
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(run.deposit.get()[0][i], 0) << i;
  EXPECT_GT(run.deposit.get()[0][6], 0);
  for (double x : run.bed.add_x) EXPECT_GT(x, 1550);
  EXPECT_EQ(run.con.dep_start, 550);
}

TEST(OndrelRun, TheFirstStepMovesOnlyTheMouthNode) {
  Current run(5);
  char *buf = NULL;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  const int ids[] = {1, 2, 3, -1};
  run.con.out_file = fp;
  run.con.data_ids = ids;
  run.con.data_interval = 1000;  // the first step only
  run.go(30);
  fclose(fp);
  const std::string text(buf, len);
  free(buf);
  // Face 0 carries the river; no face velocity is computed yet.  Node 0:
  // h = dt (u w F_w / dx / w + |u_m| e_a / e_b) = 3 (1 x 2 / 100 + 0.5 x
  // 0.075), and its sediment 3 x 0.02 E over that height.
  const double h0 = 3 * (2 / 100. + 0.5 * 0.00153 / 0.0204);
  const double c0 = 3 * 0.02 * (40 / 2650.) / h0;
  char want[512];
  snprintf(want, sizeof want,
           "1.000000; 0.000000; 0.000000; 0.000000; 0.000000\n"
           "%f; 0.000000; 0.000000; 0.000000; 0.000000\n"
           "%f; 0.000000; 0.000000; 0.000000; 0.000000\n",
           h0, c0);
  EXPECT_EQ(text, want);
}

TEST(OndrelRun, EveryStepPrintsAtAnIntervalOfOne) {
  const int ids[] = {2, -1};
  for (int interval : {1, 0, -1, 7}) {
    Current run(5);
    char *buf = NULL;
    size_t len = 0;
    FILE *fp = open_memstream(&buf, &len);
    run.con.out_file = fp;
    run.con.data_ids = ids;
    run.con.data_interval = interval;
    run.go(30);  // 21 steps
    fclose(fp);
    const int lines = count_of(std::string(buf, len), "\n");
    free(buf);
    EXPECT_EQ(lines, interval == 1 ? 21 : interval == 7 ? 3 : 0) << interval;
  }
}

// The relative error the summary logs.
double relative_error(const std::string &log) {
  const std::string label = "Relative error (-)       : ";
  const size_t at = log.find(label);
  return at == std::string::npos ? NAN : std::stod(log.substr(at + label.size()));
}

// A bed with a hollow at the mouth: node 0 lies 2 m below node 1, from
// which the bed falls at 1 in 50, as where a current's own deposit has
// built a sill in front of its mouth.
double behind_a_sill(gpointer, double x) { return x < 50 ? -22. : -20. - 0.02 * (x - 100); }

// What enters at the mouth and leaves at the end is the flux through the
// first and the last face, step by step, so the balance of a sound run is
// rounding whatever the flow does: runs off the end, erodes its bed, ends
// in a failed step, or sloshes back in the pool behind a sill as the
// channel drains.  The sediment that left is what came in (u h w c dt for
// each of the T / dt + 1 steps of the supply, but a failed one) less what
// the bed received and what the flow still holds (which a failed step hands
// to the bed), to the summary's six digits.
TEST(OndrelRun, TheBalanceOfASoundRunIsRounding) {
  const struct {
    const char *what;
    int nodes;
    double slope;
    bool erodes, sill;
  } cases[] = {
      {"a current that runs off the end", 30, 0.02, false, false},
      {"one that erodes its bed as well", 30, 0.02, true, false},
      {"a pool behind a sill as the channel drains", 20, 0.02, false, true},
      {"a current that stalls uphill", 40, -0.05, false, false},
  };
  for (const auto &c : cases) {
    Current run(c.nodes, c.slope);
    if (c.erodes) {
      run.bed.phe = {0.5, 0.5};
      run.con.sub = 0.0005;
    }
    if (c.sill) run.con.get_depth = behind_a_sill;
    varrow_test::Capture_log log;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(run.go(1800)) << c.what;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.text().find("Mass balance check failed"), std::string::npos)
        << c.what << "\n" << log.text();
    EXPECT_LT(fabs(relative_error(log.text())), 1e-10) << c.what;

    const int steps = count_of(run.out, "ONDREL time: ");
    const bool failed = log.text().find("Time remaining") != std::string::npos;
    const double in = (failed ? steps - 1 : 601) * 3 * 1 * 2 * 100 * 40.;
    double bed = 0, eroded = 0;
    for (int n = 0; n < 2; ++n) {
      bed += run.bed.added[n] * f_s(2650, run.g.rho_dep[n]) * 2650;
      eroded += run.bed.removed[n] * f_s(2650, run.g.rho_dep[n]) * 2650;
    }
    const double lost = summary_value(run.out, "Mass lost (kg)");
    EXPECT_NEAR(summary_value(run.out, "Mass in (kg)"), in, 1e-5 * in) << c.what;
    const double held = failed ? 0. : summary_value(run.out, "Mass in suspension (kg)");
    EXPECT_NEAR(lost, in + eroded - bed - held, 1e-5 * in) << c.what;
    EXPECT_EQ(failed, c.slope < 0) << c.what;
    EXPECT_EQ(lost > 0, c.slope > 0) << c.what;
    EXPECT_EQ(eroded > 0, c.erodes) << c.what;
  }
}

// Once the river has stopped, the dense water in the hollow behind a sill
// runs back towards the closed mouth and forth again: a reverse flow of a
// few centimetres a second that the scheme carries and that fails no step,
// so the channel drains to the end of the run.  While the river still
// feeds the channel a current that runs back fails its step (a current
// that stalls uphill, above).
TEST(OndrelRun, APoolBehindASillSloshesBackAsTheChannelDrains) {
  Current run(20);
  run.con.get_depth = behind_a_sill;
  char *buf = NULL;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  const int ids[] = {1, -1};
  run.con.out_file = fp;
  run.con.data_ids = ids;
  run.con.data_interval = 1;
  varrow_test::Capture_log log;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(run.go(1800));
  testing::internal::GetCapturedStderr();
  fclose(fp);
  std::istringstream lines(std::string(buf, len));
  free(buf);

  EXPECT_EQ(count_of(run.out, "ONDREL time: "), 1201);
  EXPECT_EQ(log.text().find("Negative flow velocity"), std::string::npos) << log.text();
  EXPECT_EQ(log.text().find("Time remaining"), std::string::npos) << log.text();
  // The velocity of face 1, step by step: forward while the river feeds the
  // channel (from the step the head has passed it to step 600), back and
  // forth in the drain.
  double slowest_supplied = INFINITY, most_reversed = 0;
  std::string line;
  for (int step = 0; std::getline(lines, line); ++step) {
    double u0 = 0, u1 = 0;
    ASSERT_EQ(sscanf(line.c_str(), "%lf; %lf", &u0, &u1), 2) << line;
    if (step >= 50 && step <= 600) slowest_supplied = std::min(slowest_supplied, u1);
    if (step > 600) most_reversed = std::min(most_reversed, u1);
  }
  EXPECT_GT(slowest_supplied, 0);
  EXPECT_LT(most_reversed, -1e-3);
  EXPECT_GT(most_reversed, -0.1);
}

TEST(OndrelRun, AFailedStepEndsTheRunAndHandsTheSuspensionToTheBed) {
  Current run(40, -0.05);  // uphill: the current stalls
  varrow_test::Capture_log log;
  ASSERT_TRUE(run.go(1800));
  const int steps = count_of(run.out, "ONDREL time: ");
  EXPECT_LT(steps, 1201);
  EXPECT_NE(log.text().find("message: calculate_mid_vel: Negative flow velocity (i="),
            std::string::npos)
      << log.text();
  char remaining[80];
  snprintf(remaining, sizeof remaining, "warning: Time remaining (seconds): %f\n",
           1800 - 3. * steps);
  EXPECT_NE(log.text().find(remaining), std::string::npos) << log.text();
  // What the river was to bring never came, and what came is accounted
  // for: each step but the failed one let u h w c dt in.
  const double in = (steps - 1) * 3 * 1 * 2 * 100 * 40.;
  EXPECT_NEAR(summary_value(run.out, "Mass in (kg)"), in, 1e-5 * in);
  EXPECT_EQ(log.text().find("Mass balance check failed"), std::string::npos) << log.text();

  // The suspension went to the bed, but the state did not book it as
  // deposited: the returned deposit and the summary leave it out.
  const double susp = summary_value(run.out, "Mass in suspension (kg)");
  EXPECT_GT(susp, 0);
  EXPECT_EQ(summary_value(run.out, "Mass deposited (kg)"), 0);
  double bed_mass = 0;
  for (int n = 0; n < 2; ++n) bed_mass += run.bed.added[n] * f_s(2650, run.g.rho_dep[n]) * 2650;
  EXPECT_NEAR(bed_mass / susp, 1, 1e-5);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(run.deposit.get()[0][i], 0) << i;
}

TEST(OndrelRun, ANegativeDurationSuppliesNothing) {
  Current run(10);
  ASSERT_TRUE(run.go(-30));
  EXPECT_EQ(count_of(run.out, "ONDREL time: "), 1);
  EXPECT_EQ(run.bed.n_add, 0);
  EXPECT_EQ(summary_value(run.out, "Mass in (kg)"), 0);
  EXPECT_EQ(summary_value(run.out, "Mass in suspension (kg)"), 0);
}

TEST(OndrelRun, NoRunWithoutATimeStepOrAGrid) {
  {
    Current run(10);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.go(30, 0), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("(dt > 0)"), std::string::npos);
    EXPECT_EQ(run.bed.n_depth + run.bed.n_add + run.bed.n_phe, 0);
    EXPECT_EQ(count_of(run.out, "ONDREL time: "), 0);
  }
  {
    Current run(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.go(30), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("(n_nodes > 1)"), std::string::npos);
    EXPECT_EQ(run.bed.n_depth + run.bed.n_add + run.bed.n_phe, 0);
  }
  {
    Current run(10);
    run.con.add = NULL;
    EXPECT_EQ(run.go(30), nullptr);
  }
}

}  // namespace
