import { getJson } from '../service';
import { isOurServiceHealth, readSourcesState, type SourcesState } from './sources';

/** Asks /health and /sources together and waits for both; null when the service is not usable. */
export async function checkHealth(): Promise<SourcesState | null> {
  const [health, sources] = await Promise.allSettled([getJson('/health'), getJson('/sources')]);
  if (health.status !== 'fulfilled' || sources.status !== 'fulfilled') return null;
  return isOurServiceHealth(health.value) ? readSourcesState(sources.value) : null;
}
