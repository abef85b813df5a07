/*
 * Turns the rows and team tags of a match into one line of text and back. The writer builds five
 * parallel lists plus the team list; the reader splits on "|" first, then on ",", and joins the
 * items of one position into a row again. Both directions depend on the same section order and on
 * texts that have been through CleanTableText.
 */
#include "match/player_table.h"

#include <algorithm>
#include <unordered_set>

#include "platform/engine/strings.h"

namespace kelto {

namespace {

// Must equal the number of sections WritePlayerTable joins and the number of names bound from
// `items` in ReadPlayerTable.
constexpr std::size_t kSections = 6;

// "a,b," gives {"a", "b", ""}.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  // The pieces are views into `text`, so they are valid only while its characters are.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    // After a trailing separator `start` equals the size of `text`, where substr still gives an
    // empty view.
    start = at + 1;
  }
}

int ParseOrZero(std::string_view text) {
  return ParseNumber<int>(text).value_or(0);
}

std::string_view ItemAt(const std::vector<std::string_view>& items, std::size_t index) {
  return index < items.size() ? items[index] : std::string_view();
}

}  // namespace

std::string CleanTableText(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), ',', '.');
  std::replace(out.begin(), out.end(), '|', '/');
  return out;
}

std::string WritePlayerTable(const std::vector<PlayerData>& rows,
                             const std::vector<std::string>& teams) {
  std::string ids, tags, scores, deaths, names;
  for (const PlayerData& row : rows) {
    // Skipping here drops the row from all five lists at once, which keeps the items of the other
    // rows at matching positions.
    if (row.ID == -1) continue;
    ids += Cat(row.ID, ",");
    tags += Cat(CleanTableText(row.Team), ",");
    scores += Cat(row.Score, ",");
    deaths += Cat(row.Dead, ",");
    names += Cat(CleanTableText(row.Name), ",");
  }
  std::string list;
  for (const std::string& team : teams) list += Cat(CleanTableText(team), ",");
  return Cat(ids, "|", tags, "|", scores, "|", deaths, "|", names, "|", list);
}

PlayerTable ReadPlayerTable(std::string_view text) {
  PlayerTable table;
  std::vector<std::string_view> sections = Split(text, '|');
  if (sections.size() < kSections) return table;
  std::vector<std::string_view> items[kSections];
  for (std::size_t i = 0; i < kSections; ++i) items[i] = Split(sections[i], ',');
  const auto& [ids, tags, scores, deaths, names, list] = items;
  // The ids decide how many rows there are. "1001,1002," splits into three items, and the empty
  // third one is skipped; `i` still counts it, so the other sections stay aligned.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i].empty()) continue;
    PlayerData row;
    row.ID = ParseOrZero(ids[i]);
    row.Team = std::string(ItemAt(tags, i));
    row.Score = ParseOrZero(ItemAt(scores, i));
    row.Dead = ParseOrZero(ItemAt(deaths, i));
    row.Name = std::string(ItemAt(names, i));
    table.rows.push_back(std::move(row));
  }
  // The final empty item after the last "," counts as a tag too, as the empty team. A set keeps
  // the de-duplication linear however many tags a text holds.
  std::unordered_set<std::string_view> seen;
  // "Red,Blue,Red," gives the tags Red, Blue and the empty one, in that order.
  for (std::string_view team : list)
    if (seen.insert(team).second) table.teams.emplace_back(team);
  return table;
}

void AddTeam(std::vector<std::string>& teams, const std::string& team) {
  if (std::find(teams.begin(), teams.end(), team) == teams.end()) teams.push_back(team);
}

}  // namespace kelto
