// Elliptical arcs against the centre form computed independently in Python (make_image_fixtures.py):
// every point of the generated cubics must lie on the ellipse and the cubics must sweep the arc's angle.
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Brings an angle into -pi to pi, both ends included, by whole turns: 3.5 becomes 3.5 - 6.283 =
// -2.783. The input must be finite, as subtracting a turn from infinity never ends the loop.
double wrapAngle(double a) {
    while (a > kPi)
        a -= 2 * kPi;
    while (a < -kPi)
        a += 2 * kPi;
    return a;
}

TEST(SvgArc, CubicsFollowTheReferenceEllipse) {
    std::ifstream file(qztest::fixturePath("arcs.txt"));
    ASSERT_TRUE(file.good());
    int checked = 0;
    for (std::string line; std::getline(file, line); ++checked) {
        // A line holds path data, a bar and eleven numbers: both end points, the centre, the
        // radii, the rotation in degrees, then the start angle and the signed sweep in radians.
        const size_t bar = line.find('|');
        const std::string d = line.substr(0, bar);
        std::istringstream fields(line.substr(bar + 1));
        double x1, y1, x2, y2, cx, cy, rx, ry, phiDegrees, theta1, dtheta;
        fields >> x1 >> y1 >> x2 >> y2 >> cx >> cy >> rx >> ry >> phiDegrees >> theta1 >> dtheta;
        SCOPED_TRACE(d);
        // The view box equals the image size, so the points come out unscaled and can be compared
        // with the fixture directly.
        auto image = qztest::parseSvg("<svg width='1000' height='1000' viewBox='0 0 1000 1000'><path d='" +
                                      d + "'/></svg>");
        ASSERT_NE(image->shapes, nullptr);
        const qz::SvgPath* path = image->shapes->paths;
        ASSERT_NE(path, nullptr);
        const float* p = path->points;
        // pointCount counts x, y pairs, so the last point starts at float n * 2 - 2.
        const int n = path->pointCount;
        EXPECT_NEAR(p[0], x1, 0.05);
        EXPECT_NEAR(p[1], y1, 0.05);
        EXPECT_NEAR(p[n * 2 - 2], x2, 0.05);
        EXPECT_NEAR(p[n * 2 - 1], y2, 0.05);

        const double phi = phiDegrees * kPi / 180.0;
        const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
        // Undoes the rotation and divides by the radii, which turns the ellipse into a unit
        // circle, and answers the angle there. With radii 10 and 5 and no rotation, the point 5
        // above the centre in y gives atan2(1, 0), a quarter turn.
        auto angleOf = [&](double x, double y) {
            const double dx = x - cx, dy = y - cy;
            return std::atan2((-sinPhi * dx + cosPhi * dy) / ry, (cosPhi * dx + sinPhi * dy) / rx);
        };
        double worst = 0.0;
        double swept = 0.0;
        double previous = angleOf(p[0], p[1]);
        // The difference is wrapped because the two angles may be a full turn apart and still mean
        // the same point.
        EXPECT_NEAR(wrapAngle(previous - theta1), 0.0, 1e-3);
        // Neighbouring cubics share an end point, so the step is 3 points, not 4: with 7 points
        // `s` takes the values 0 and 3.
        for (int s = 0; s + 3 < n; s += 3) {
            const float* c = &p[s * 2];
            // Starts at 1 because t = 0 is the point where the previous cubic ended, already held
            // in `previous`.
            for (int k = 1; k <= 16; ++k) {
                const double t = k / 16.0, u = 1.0 - t;
                const double x =
                    u * u * u * c[0] + 3 * u * u * t * c[2] + 3 * u * t * t * c[4] + t * t * t * c[6];
                const double y =
                    u * u * u * c[1] + 3 * u * u * t * c[3] + 3 * u * t * t * c[5] + t * t * t * c[7];
                const double a = angleOf(x, y);
                // This is the ellipse's own point at the sample's angle. The distance between the
                // two can't be less than the sample's true distance from the ellipse, so a small
                // `worst` proves the fit.
                const double ex = cx + rx * std::cos(a) * cosPhi - ry * std::sin(a) * sinPhi;
                const double ey = cy + rx * std::cos(a) * sinPhi + ry * std::sin(a) * cosPhi;
                worst = std::fmax(worst, std::hypot(x - ex, y - ey));
                // Adding up small wrapped steps keeps the direction and lets the sum pass half a
                // turn. Wrapping just the difference between end and start would turn a sweep of
                // 270 degrees into -90.
                swept += wrapAngle(a - previous);
                previous = a;
            }
        }
        EXPECT_LT(worst, 0.05) << "distance from the ellipse";
        EXPECT_NEAR(swept, dtheta, 1e-3) << "swept angle";
    }
    // Without this an empty fixture file would pass with nothing compared.
    EXPECT_GE(checked, 10);
}

// Radii or end points whose squares leave float range overflow the centre form: the arc becomes the
// straight line a degenerate arc draws, one cubic to its end point.
TEST(SvgArc, ArcsBeyondFloatRangeBecomeStraightLines) {
    struct Case {
        const char* d;
        float x2, y2;
    };
    // 1e30 fits a float, whose limit is about 3.4e38, but its square does not. In the last case
    // the radii are small and the end point is what overflows.
    const Case cases[] = {
        {"M0 0A1e30 1e30 0 0 1 10 10", 10.0f, 10.0f},
        {"M0 0A1e30 2 30 1 0 10 0", 10.0f, 0.0f},
        {"M0 0A5 5 0 0 1 3e38 -3e38", 3e38f, -3e38f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        auto image =
            qztest::parseSvg(std::string("<svg width='20' height='20'><path d='") + c.d + "'/></svg>");
        ASSERT_TRUE(image && image->shapes && image->shapes->paths);
        const qz::SvgPath* path = image->shapes->paths;
        ASSERT_EQ(path->pointCount, 4);
        // All four points are checked, as the two control points could hold an infinity or NaN
        // while the ends look right.
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(std::isfinite(path->points[i])) << i;
        EXPECT_FLOAT_EQ(path->points[6], c.x2);
        EXPECT_FLOAT_EQ(path->points[7], c.y2);
    }
}

} // namespace
