// The best plane of the points and their distances from it, in extended precision about
// the centroid so that points far from the origin keep their digits.
#include "core/flatness.h"

#include <Eigen/Dense>
#include <cmath>

namespace sagitor {

bool FlatWithin(std::span<const FitPoint3> points, Real hx, Real hy, Real hz) {
  // 1. Fewer than three different points span no plane: one point, or two.
  std::size_t different = 0;
  const FitPoint3* first = nullptr;
  const FitPoint3* second = nullptr;
  for (const FitPoint3& p : points) {
    if (first == nullptr) {
      first = &p;
      different = 1;
    } else if (p.x != first->x || p.y != first->y || p.z != first->z) {
      if (second == nullptr) {
        second = &p;
        different = 2;
      } else if (p.x != second->x || p.y != second->y || p.z != second->z) {
        different = 3;
        break;
      }
    }
  }
  if (different < 3) return false;
  // 2. The centroid.
  Real sx = 0, sy = 0, sz = 0;
  for (const FitPoint3& p : points) {
    sx += p.x;
    sy += p.y;
    sz += p.z;
  }
  const Real n = static_cast<Real>(points.size());
  const Real mx = sx / n, my = sy / n, mz = sz / n;
  // 3. The scatter about it.
  using Matrix3 = Eigen::Matrix<Real, 3, 3>;
  Matrix3 m = Matrix3::Zero();
  for (const FitPoint3& p : points) {
    const Real d[3] = {p.x - mx, p.y - my, p.z - mz};
    for (int i = 0; i < 3; ++i)
      for (int j = i; j < 3; ++j) m(i, j) += d[i] * d[j];
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < i; ++j) m(i, j) = m(j, i);
  // 4. The normal of the best plane is the scatter's direction of least spread: the
  //    eigenvector of its smallest eigenvalue (they come in increasing order).
  const Eigen::SelfAdjointEigenSolver<Matrix3> solver(m);
  const Eigen::Matrix<Real, 3, 1> normal = solver.eigenvectors().col(0);
  const Real reach =
      std::fabs(normal[0]) * hx + std::fabs(normal[1]) * hy + std::fabs(normal[2]) * hz;
  for (const FitPoint3& p : points)
    if (std::fabs((p.x - mx) * normal[0] + (p.y - my) * normal[1] + (p.z - mz) * normal[2]) > reach)
      return false;
  return true;
}

}  // namespace sagitor
