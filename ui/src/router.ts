import { createRouter, createWebHashHistory, type Router } from 'vue-router'
import PetView from './views/PetView.vue'
import PreferenceView from './views/PreferenceView.vue'

// Exactly two routes; any other route shows an empty page.
export const routes = [
  { path: '/', component: PetView },
  { path: '/preference', component: PreferenceView },
]

export function createAppRouter(): Router {
  return createRouter({ history: createWebHashHistory(), routes })
}
