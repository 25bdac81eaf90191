// The records of cross-tag analysis: one collection's vote, the votes about one candidate, and the report.
// Constructors store what they are given unchecked, so that reports can be rebuilt as they were read.
#include "bindings/events/classes.h"
#include "estimation/cross_tag.h"

namespace orvantis::bindings {

// The constructor stores each of its eight arguments as given. orphan_count is a separate
// argument, and nothing here ties it to the length of orphan_observations.
py::ClassSpec& cross_tag_evidence_class() {
    using E = CrossTagEvidence;
    static py::ClassSpec& spec =
        py::ClassBuilder<E>("CrossTagEvidence")
            .constructor<[](Epoch epoch, std::string sensor_id, std::uint64_t orphan_count,
                            bool approved_satellite_matched, bool uct_was_visible, std::string conclusion,
                            std::vector<ObservationAssociation> approved_associations,
                            std::vector<Observation> orphan_observations) {
                // Braced initialisation fills members by position, so this list must follow the
                // declaration order of CrossTagEvidence. With two adjacent bools, a swap in the
                // struct would compile and silently exchange their values.
                return E{epoch,
                         std::move(sensor_id),
                         orphan_count,
                         approved_satellite_matched,
                         uct_was_visible,
                         std::move(conclusion),
                         std::move(approved_associations),
                         std::move(orphan_observations)};
            }>("CrossTagEvidence(epoch, sensor_id, orphan_count, approved_satellite_matched, uct_was_visible, "
               "conclusion, approved_associations, orphan_observations)")
            .field<&E::epoch>("epoch")
            .field<&E::sensor_id>("sensor_id")
            .field<&E::orphan_count>("orphan_count")
            .field<&E::approved_satellite_matched>("approved_satellite_matched")
            .field<&E::uct_was_visible>("uct_was_visible")
            .field<&E::conclusion>("conclusion")
            .field<&E::approved_associations>("approved_associations")
            .field<&E::orphan_observations>("orphan_observations")
            .done();
    return spec;
}

// Stores the vote counts, the confidence and the evidence as passed. Nothing checks that the three
// vote counts add up to total_collections_analyzed, or bounds the confidence.
py::ClassSpec& candidate_analysis_class() {
    using A = CandidateAnalysis;
    static py::ClassSpec& spec =
        py::ClassBuilder<A>("CandidateAnalysis")
            .constructor<[](std::string candidate_id, CrossTagResult result, double confidence,
                            std::uint64_t real_uct_votes, std::uint64_t cross_tag_votes,
                            std::uint64_t inconclusive_votes, std::uint64_t total_collections_analyzed,
                            std::vector<CrossTagEvidence> evidence) {
                // Positional initialisation again. Four consecutive uint64 values mean a
                // reordering of CandidateAnalysis's members would still compile but land counts in
                // the wrong fields.
                return A{std::move(candidate_id),
                         result,
                         confidence,
                         real_uct_votes,
                         cross_tag_votes,
                         inconclusive_votes,
                         total_collections_analyzed,
                         std::move(evidence)};
            }>("CandidateAnalysis(candidate_id, result, confidence, real_uct_votes, cross_tag_votes, "
               "inconclusive_votes, total_collections_analyzed, evidence)")
            .field<&A::candidate_id>("candidate_id")
            .field<&A::result>("result")
            .field<&A::confidence>("confidence")
            .field<&A::real_uct_votes>("real_uct_votes")
            .field<&A::cross_tag_votes>("cross_tag_votes")
            .field<&A::inconclusive_votes>("inconclusive_votes")
            .field<&A::total_collections_analyzed>("total_collections_analyzed")
            .field<&A::evidence>("evidence")
            .done();
    return spec;
}

// approved_candidate_id is an optional string, so a report can carry no approved candidate. Every
// field mirrors a constructor argument of the same name.
py::ClassSpec& cross_tag_report_class() {
    using R = CrossTagReport;
    static py::ClassSpec& spec =
        py::ClassBuilder<R>("CrossTagReport")
            .constructor<[](std::string uct_id, CrossTagResult result, std::optional<std::string> approved_candidate_id,
                            double confidence, std::vector<CrossTagEvidence> evidence, std::string reason,
                            std::uint64_t total_collections_analyzed, std::uint64_t real_uct_votes,
                            std::uint64_t cross_tag_votes, std::uint64_t inconclusive_votes,
                            std::vector<CandidateAnalysis> all_candidates) {
                // The order follows CrossTagReport's members, which put total_collections_analyzed
                // before the vote counts, the reverse of CandidateAnalysis. The signature string
                // must be kept in the same order.
                return R{std::move(uct_id),
                         result,
                         std::move(approved_candidate_id),
                         confidence,
                         std::move(evidence),
                         std::move(reason),
                         total_collections_analyzed,
                         real_uct_votes,
                         cross_tag_votes,
                         inconclusive_votes,
                         std::move(all_candidates)};
            }>("CrossTagReport(uct_id, result, approved_candidate_id, confidence, evidence, reason, "
               "total_collections_analyzed, real_uct_votes, cross_tag_votes, inconclusive_votes, all_candidates)")
            .field<&R::uct_id>("uct_id")
            .field<&R::result>("result")
            .field<&R::approved_candidate_id>("approved_candidate_id")
            .field<&R::confidence>("confidence")
            .field<&R::evidence>("evidence")
            .field<&R::reason>("reason")
            .field<&R::total_collections_analyzed>("total_collections_analyzed")
            .field<&R::real_uct_votes>("real_uct_votes")
            .field<&R::cross_tag_votes>("cross_tag_votes")
            .field<&R::inconclusive_votes>("inconclusive_votes")
            .field<&R::all_candidates>("all_candidates")
            .done();
    return spec;
}

}  // namespace orvantis::bindings
