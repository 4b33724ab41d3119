import type { Operations } from "../operations";
import type { AppState } from "../state";

export interface ViewProps {
  state: AppState;
  ops: Operations;
}
