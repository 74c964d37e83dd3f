#pragma once
// Documents and edits for the history tests: small hand-made documents, and
// seeded random documents with a valid random edit of any kind.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"

namespace rulka::test {

// An object with a readable id, a cube mesh of fresh element ids and its
// default UV workspace.
SceneObject edit_test_object(const Uuid& id, std::string name, float size = 1.0f);

// A document around a model holding `objects` (hierarchy repaired), the
// default layer and three materials (the first active), nothing else.
Document document_with_objects(std::vector<SceneObject> objects);

// The first object with the id (fails the test when missing).
const SceneObject& object_of(const Document& document, const Uuid& id);
// Object ids in document order.
std::vector<Uuid> object_order(const Document& document);

// A random, consistent document: 2 to 6 objects with cube meshes, a
// hierarchy, layers, materials, a normalised animation, sanitised render
// settings and sometimes a reference image. Ids come from the current id
// source (install a seeded one).
Document random_document(std::mt19937_64& rng);

// A random edit of `kind` that applies to `document`. Batches hold two to
// four members, each valid after the ones before it.
DocumentEdit random_edit(const Document& document, DocumentEditKind kind, std::mt19937_64& rng);

}  // namespace rulka::test
