/*
 * Checks a double against its limits first and only then moves it onto the step grid.
 */
#include "platform/idata/IDataBasicDouble.h"

#include <cmath>
#include <limits>

int IDataBasicDouble::validate(double candidate, double* corrected) const {
  if (corrected != nullptr) *corrected = candidate;
  // NaN passes both limit comparisons, so it is refused here with both bits set, 1 | 2 = 3.
  if (std::isnan(candidate)) return kBelowMinimum | kAboveMaximum;
  const int range = validate(candidate);
  if (range != kAccepted || step() <= 0.0) return range;
  // The grid starts at the minimum when there is one, else at 0.
  const double origin = minimum() == std::numeric_limits<double>::lowest() ? 0.0 : minimum();
  // With minimum 0 and step 0.5, 1.3 gives round(2.6) = 3 and so 1.5.
  const double snapped = origin + std::round((candidate - origin) / step()) * step();
  // A grid point outside the limits is dropped, and the candidate is accepted unmoved.
  if (snapped == candidate || validate(snapped) != kAccepted) return kAccepted;
  if (corrected != nullptr) *corrected = snapped;
  return kCorrected;
}
