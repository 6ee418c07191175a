#pragma once
namespace rhymes {
// Registers the component types of every rhyme scene folder (scenes/<rhyme>/). Call once at
// start-up, after registerRhymeTypes().
void registerSceneTypes();
}  // namespace rhymes
