#include "render/atx/frametime.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "render/atx/atxpars.h"

namespace {

// Truncation toward zero of a double into the range of long long (0 for NaN).
long long trunc_ll(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return 9200000000000000000LL;
  if (v <= -9.2e18) return -9200000000000000000LL;
  return static_cast<long long>(v);
}

}  // namespace

void CFrameTimeMan::clear_all() {
  m_frame_times.clear();
  m_frame_starts.clear();
  m_total_time = 0;
  m_time_scale = 1.0f;
}

void CFrameTimeMan::update_mid_data() {
  m_frame_starts.resize(m_frame_times.size());
  int total = 0;
  for (std::size_t i = 0; i < m_frame_times.size(); ++i) {
    m_frame_starts[i] = total;
    // In single precision, as the stored animations were timed.
    float step = static_cast<float>(m_frame_times[i]) * m_time_scale;
    if (!(step > 0.0f)) continue;  // negative, zero or NaN
    const float sum = static_cast<float>(total) + step;
    total = sum >= 2147483520.0f ? INT_MAX : std::max(total, static_cast<int>(sum));
  }
  m_total_time = total;
}

int CFrameTimeMan::find_frame_index(long long t) const {
  if (m_frame_starts.empty() || m_total_time <= 0) return -1;
  t %= m_total_time;
  // The starts never go down: the last start at most t is just before the
  // first start above t.
  auto above = std::upper_bound(m_frame_starts.begin(), m_frame_starts.end(), t,
                                [](long long v, int start) { return v < start; });
  if (above == m_frame_starts.begin()) return 0;
  return static_cast<int>(above - m_frame_starts.begin()) - 1;
}

int CFrameTimeMan::is_mid_data_valid() const {
  return m_frame_starts.size() == m_frame_times.size() && m_total_time != 0 ? 1 : 0;
}

int CFrameTimeMan::get_frame_to_draw(double elapsed_ms, const CAtxPars& pars) const {
  const long long t = trunc_ll(elapsed_ms);
  const long long scaled = trunc_ll(static_cast<double>(pars.get_elapse_scale()) * static_cast<double>(t));
  const int frame = find_frame_index(static_cast<long long>(pars.get_elapse_offset()) + scaled);
  return frame < 0 ? 0 : frame;
}
